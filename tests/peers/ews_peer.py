"""HTTPS stand-in for an Exchange Web Services endpoint on 127.0.0.1; prints "PORT <n>".

Usage: ews_peer.py <work folder> --cert <pem> --key <pem> [--fixtures <folder>]

Answers SOAP requests from the fixture files (tests/peers/ews by default), chosen by the
operation element of the request body: "<Operation>.<variant>.xml" when the request asks for a
known variant (contacts folders, a send without draft, the whole directory, one persona, an
attachment that does not exist), else
"<Operation>.xml". Fixture texts are templates: $major, $minor and $version name the server
version, $contacts the size of the contacts folder. Unknown operations get a SOAP fault (500).

<folder>/config.json, read at each request, may hold:
  "auth":     {"kind": "basic"|"ntlm"|"bearer", "user", "password", "domain", "tokens": [...]}
  "major":    server major version (default 15)
  "contacts": number of contacts in the folder with the id "contacts-folder" (default 0)
  "replies":  {"<Operation>": reply or list of replies served in turn (the last repeats)};
              a reply is {"status": n, "file": fixture name} or {"status": n, "body": text},
              either with "delay": seconds before the answer (a slow server);
              {"drop": true} reads the request and closes the connection unanswered

Every request that passed authentication is appended as one JSON line to
<folder>/requests.jsonl (operation, path, headers, body); refused ones go to refused.jsonl.
File attachments of CreateAttachment are decoded into <folder>/attachments/<name>.
"""

import base64
import os
import socket
import string
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import https_peer  # noqa: E402
import ntlm_server  # noqa: E402

SOAP = "{http://schemas.xmlsoap.org/soap/envelope/}"
TYPES = "{http://schemas.microsoft.com/exchange/services/2006/types}"
MESSAGES = "{http://schemas.microsoft.com/exchange/services/2006/messages}"


def contact_xml(n, total):
    email = "SMTP:contact%d@example.org" % n
    if n == 2:
        email = "/o=Example/ou=Exchange/cn=Recipients/cn=contact2"
    return ("""
          <t:Contact>
            <t:ItemId Id="contact-%d" ChangeKey="ck-%d"/>
            <t:ParentFolderId Id="contacts-folder" ChangeKey="AgAAABYAAAB1"/>
            <t:DisplayName>Contact %d</t:DisplayName>
            <t:GivenName>Given%d</t:GivenName>
            <t:CompanyName>Company %d</t:CompanyName>
            <t:EmailAddresses>
              <t:Entry Key="EmailAddress1">%s</t:Entry>
            </t:EmailAddresses>
            <t:PhoneNumbers>
              <t:Entry Key="BusinessFax">+1 555 %04d</t:Entry>
              <t:Entry Key="OTHERFAX">+1 556 %04d</t:Entry>
              <t:Entry Key="homefax">+1 557 %04d</t:Entry>
              <t:Entry Key="OtherTelephone">+1 558 %04d</t:Entry>
              <t:Entry Key="MobilePhone">+1 559 %04d</t:Entry>
            </t:PhoneNumbers>
            <t:Surname>Surname%d</t:Surname>
          </t:Contact>""" % (n, n, n, n, n, email, n, n, n, n, n, n))


def main():
    args = https_peer.arguments(
        (["--fixtures"], {"default": os.path.join(os.path.dirname(os.path.abspath(__file__)), "ews")}),
        (["--plain"], {"action": "store_true", "help": "plain HTTP instead of TLS"}))
    folder = args.folder

    def config():
        return https_peer.read_json(os.path.join(folder, "config.json"))

    def fixture(name, values):
        with open(os.path.join(args.fixtures, name), encoding="utf-8") as f:
            return string.Template(f.read()).safe_substitute(values)

    def record(name, entry):
        https_peer.append_line(os.path.join(folder, name), entry)

    class Handler(https_peer.Handler):
        def reply(self, status, body, headers=()):
            self.send_text(status, "text/xml; charset=utf-8", body, headers)

        def authenticate(self, auth):
            """None when the request may pass, else the (status, headers) of the refusal."""
            kind = auth.get("kind")
            given = self.headers.get("Authorization", "")
            if kind == "basic":
                # ISO 8859-1, as HTTP clients send Basic credentials unless told otherwise.
                expected = base64.b64encode(("%s:%s" % (auth["user"], auth["password"])).encode("latin-1")).decode()
                if given == "Basic " + expected:
                    return None
                return [("WWW-Authenticate", 'Basic realm="EWS"')]
            if kind == "bearer":
                if given.startswith("Bearer ") and given[7:] in auth.get("tokens", []):
                    return None
                return [("WWW-Authenticate", 'Bearer realm="EWS"')]
            if kind == "ntlm":
                # NTLM signs in the connection, as IIS does: later requests on it carry no header.
                if not given and getattr(self, "ntlm_signed_in", False):
                    return None
                if given.startswith("NTLM "):
                    message = base64.b64decode(given[5:])
                    if ntlm_server.type1_version(message):
                        challenge = base64.b64encode(ntlm_server.challenge(True)).decode()
                        return [("WWW-Authenticate", "NTLM " + challenge)]
                    if ntlm_server.verify(message, auth["user"], auth.get("domain", ""), auth["password"]):
                        self.ntlm_signed_in = True
                        return None
                return [("WWW-Authenticate", "NTLM"), ("WWW-Authenticate", "Negotiate")]
            return None

        def do_POST(self):
            body = self.read_body()
            text = body.decode("utf-8", "replace")
            cfg = config()
            entry = {"path": self.path, "headers": self.lower_headers(), "body": text}
            refusal = self.authenticate(cfg.get("auth", {}))
            if refusal is not None:
                record("refused.jsonl", entry)
                self.reply(401, "Unauthorized", refusal)
                return
            try:
                root = ET.fromstring(body)
                operation_element = list(root.find(SOAP + "Body"))[0]
            except (ET.ParseError, IndexError, TypeError):
                operation_element = None
            operation = operation_element.tag.split("}")[-1] if operation_element is not None else ""
            entry["operation"] = operation
            record("requests.jsonl", entry)

            major = int(cfg.get("major", 15))
            contacts = int(cfg.get("contacts", 0))
            values = {"major": major, "minor": 1 if major >= 15 else 3,
                      "version": "V2017_07_11" if major >= 15 else "Exchange2010_SP2", "contacts": contacts}

            override = https_peer.in_turn(operation, cfg.get("replies", {}).get(operation))
            if override is not None:
                time.sleep(override.get("delay", 0))
                if override.get("drop"):
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                status = override.get("status", 200)
                if "file" in override:
                    self.reply(status, fixture(override["file"], values))
                else:
                    self.reply(status, override.get("body", ""))
                return

            try:
                self.reply(200, self.answer(operation, operation_element, text, values, contacts))
            except FileNotFoundError:
                self.reply(500, fixture("Fault.xml", values))

        def answer(self, operation, element, text, values, contacts):
            if operation == "FindFolder" and "IPF.Contact" in text:
                return fixture("FindFolder.contacts.xml", values)
            if operation == "CreateItem" and element.get("MessageDisposition") == "SendOnly":
                return fixture("CreateItem.sendonly.xml", values)
            if operation == "CreateAttachment":
                os.makedirs(os.path.join(folder, "attachments"), exist_ok=True)
                for attachment in element.iter(TYPES + "FileAttachment"):
                    name = os.path.basename(attachment.findtext(TYPES + "Name") or "unnamed")
                    content = base64.b64decode(attachment.findtext(TYPES + "Content") or "", validate=True)
                    with open(os.path.join(folder, "attachments", name), "wb") as f:
                        f.write(content)
            if operation == "ResolveNames":
                if (element.findtext(MESSAGES + "UnresolvedEntry") or "") == "SMTP":
                    return fixture("ResolveNames.directory.xml", values)
            if operation == "GetPersona":
                persona = element.find(MESSAGES + "PersonaId").get("Id")
                name = "GetPersona.%s.xml" % os.path.basename(persona)
                if not os.path.exists(os.path.join(args.fixtures, name)):
                    name = "GetPersona.missing.xml"
                return fixture(name, values)
            if operation == "GetAttachment":
                wanted = [a.get("Id") for a in element.iter(TYPES + "AttachmentId")]
                if wanted != ["att-1"]:
                    return fixture("GetAttachment.missing.xml", values)
            if operation == "FindItem" and 'Id="contacts-folder"' in text:
                view = element.find(MESSAGES + "IndexedPageItemView")
                offset = int(view.get("Offset"))
                size = int(view.get("MaxEntriesReturned"))
                end = min(offset + size, contacts)
                items = "".join("""
              <t:Contact>
                <t:ItemId Id="contact-%d" ChangeKey="ck-%d"/>
              </t:Contact>""" % (n, n) for n in range(offset + 1, end + 1))
                values = dict(values, items=items, next=end, total=contacts,
                              last="true" if end >= contacts else "false")
                return fixture("FindItem.contacts.xml", values)
            if operation == "GetItem" and 'Id="contact-' in text:
                numbers = [int(i.get("Id")[8:]) for i in element.iter(TYPES + "ItemId")]
                items = "".join("""
        <m:GetItemResponseMessage ResponseClass="Success">
          <m:ResponseCode>NoError</m:ResponseCode>
          <m:Items>%s
          </m:Items>
        </m:GetItemResponseMessage>""" % contact_xml(n, contacts) for n in numbers)
                return fixture("GetItem.contacts.xml", dict(values, items=items))
            return fixture(operation + ".xml", values)

        do_PUT = do_GET = do_POST

    https_peer.serve(Handler, args.cert, args.key, args.plain)


if __name__ == "__main__":
    main()
