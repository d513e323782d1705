"""SMTP peer for the transport tests, built on aiosmtpd.

Prints "PORT <n>" once it listens on 127.0.0.1 (port 0 picks a free one). Each accepted message
is stored as <maildir>/<n>.eml with its envelope in <n>.json. The command log names commands and
AUTH results but never carries credentials or AUTH payloads.
"""

import argparse
import asyncio
import base64
import hmac
import json
import os
import signal
import ssl
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING  # noqa: E402

import ntlm_server  # noqa: E402

ALL_MECHANISMS = ["CRAM-MD5", "NTLM", "XOAUTH2", "PLAIN", "LOGIN", "GSSAPI"]


class Journal:
    def __init__(self, path):
        self.path = path

    def write(self, line):
        if self.path:
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(line + "\n")


class Handler:
    def __init__(self, args, journal):
        self.args = args
        self.journal = journal
        self.count = 0

    def _result(self, mechanism, ok):
        self.journal.write(f"AUTH {mechanism} {'ok' if ok else 'fail'}")
        return AuthResult(success=ok, handled=False)

    async def auth_CRAM__MD5(self, server, args):
        challenge = b"<1896.697170952@peer.test>"
        answer = await server.challenge_auth(challenge)
        if answer is MISSING:
            return self._result("CRAM-MD5", False)
        user, _, digest = answer.decode(errors="replace").partition(" ")
        expected = hmac.new(self.args.password.encode(), challenge, "md5").hexdigest()
        return self._result("CRAM-MD5", user == self.args.user and hmac.compare_digest(digest, expected))

    async def auth_NTLM(self, server, args):
        negotiate = base64.b64decode(args[1]) if len(args) > 1 else b""
        version = ntlm_server.type1_version(negotiate)
        self.journal.write(f"NTLM negotiate v{version}")
        answer = await server.challenge_auth(ntlm_server.challenge(self.args.ntlm_ess))
        if answer is MISSING:
            return self._result("NTLM", False)
        domain, _, user = self.args.user.rpartition("\\")
        return self._result("NTLM", ntlm_server.verify(answer, user, domain, self.args.password))

    async def auth_XOAUTH2(self, server, args):
        try:
            text = base64.b64decode(args[1]).decode() if len(args) > 1 else ""
        except ValueError:
            text = ""
        fields = dict(part.split("=", 1) for part in text.split("\x01") if "=" in part)
        ok = fields.get("user") == self.args.user and fields.get("auth") == "Bearer " + self.args.token \
            and bool(self.args.token)
        if self.args.exact_xoauth2:
            ok = ok and text == f"user={self.args.user}\x01auth=Bearer {self.args.token}\x01\x01"
        return self._result("XOAUTH2", ok)

    async def auth_GSSAPI(self, server, args):
        return self._result("GSSAPI", False)

    def authenticator(self, server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == self.args.user \
            and auth_data.password.decode() == self.args.password
        self.journal.write(f"AUTH {mechanism} {'ok' if ok else 'fail'}")
        return AuthResult(success=ok, handled=False)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return [r for r in responses if r.strip() != "250-AUTH"]

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.journal.write(f"MAIL FROM:<{address}>" + "".join(" " + o for o in mail_options))
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.journal.write(f"RCPT TO:<{address}>")
        await hold(self.args.hold, "rcpt")
        if address in self.args.refuse_rcpt:
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.journal.write("DATA")
        # The whole message is here; it counts as taken only once the answer goes out.
        kill_after(self.args.hold, "kill-after-end")
        await hold(self.args.hold, "data")
        if self.args.hold and os.path.exists(os.path.join(self.args.hold, "refuse-data")):
            return "554 5.7.1 Refused"
        if self.args.drop_after_data:
            # Gone without a word: the client cannot know whether the mail was taken.
            server.transport.abort()
            return "451 Never sent"
        if self.args.answer_data_after:
            await asyncio.sleep(self.args.answer_data_after)
        if server.transport is None or server.transport.is_closing():
            return "451 Client gone"
        session.took_mail = True
        self.count += 1
        if self.args.maildir:
            base = os.path.join(self.args.maildir, f"{self.count:04d}")
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content)
            with open(base + ".json", "w", encoding="utf-8") as f:
                json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                           "mail_options": envelope.mail_options, "tls": server.transport.get_extra_info("ssl_object") is not None}, f)
        kill_after(self.args.hold, "kill-after-accept")
        return "250 Message accepted"


def kill_after(folder, name):
    """When <folder>/<name> holds "PID MS", that process is killed MS milliseconds after this point
    (the file goes: once): "kill-after-accept" counts from the written answer that takes the mail,
    "kill-after-end" from the end of the mail's data, before its answer."""
    path = os.path.join(folder or "", name)
    if not folder or not os.path.exists(path):
        return
    with open(path, encoding="utf-8") as f:
        pid, ms = (int(word) for word in f.read().split())
    os.remove(path)
    loop = asyncio.get_running_loop()

    def kill():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    # Called back once this answer is written: the handler returns it, the session writes it.
    loop.call_soon(lambda: loop.call_later(ms / 1000.0, kill))


async def hold(folder, step):
    """While <folder>/<step> exists, the answer to that step waits; <folder>/<step>.held says it
    does. A client that goes meanwhile ends the session without that answer."""
    if not folder or not os.path.exists(os.path.join(folder, step)):
        return
    with open(os.path.join(folder, step + ".held"), "w", encoding="utf-8"):
        pass
    while os.path.exists(os.path.join(folder, step)):
        await asyncio.sleep(0.05)


class PeerSMTP(SMTP):
    async def smtp_EHLO(self, hostname):
        self.journal.write("EHLO")
        if self.refuse_ehlo:
            await self.push("502 5.5.1 EHLO not supported")
            return
        await super().smtp_EHLO(hostname)

    async def smtp_HELO(self, hostname):
        self.journal.write("HELO")
        await super().smtp_HELO(hostname)

    async def smtp_STARTTLS(self, arg):
        self.journal.write("STARTTLS")
        await super().smtp_STARTTLS(arg)

    async def smtp_QUIT(self, arg):
        self.journal.write("QUIT")
        # Only the end of a session that delivered a mail (not a connection check).
        if getattr(self.session, "took_mail", False):
            await hold(self.hold, "quit")
        await super().smtp_QUIT(arg)

    async def smtp_AUTH(self, arg):
        self.journal.write("AUTH " + (arg.split()[0] if arg else ""))
        await super().smtp_AUTH(arg)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--mechanisms", default="", help="comma list; empty offers no AUTH")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--token", default="")
    parser.add_argument("--exact-xoauth2", action="store_true",
                        help="accept XOAUTH2 only in the exact published form of the initial response")
    parser.add_argument("--ntlm-ess", action="store_true", help="challenge with extended session security")
    parser.add_argument("--size", type=int, default=0, help="SIZE limit; 0 lists no SIZE")
    parser.add_argument("--refuse-rcpt", action="append", default=[])
    parser.add_argument("--refuse-ehlo", action="store_true")
    parser.add_argument("--maildir")
    parser.add_argument("--hold", help="folder whose files 'rcpt', 'data' and 'quit' hold those answers back,"
                        " whose 'kill-after-accept' and 'kill-after-end' name a process to kill after the mail is"
                        " taken or after its data ended, and whose 'refuse-data' refuses every mail (554)")
    parser.add_argument("--answer-data-after", type=float, default=0,
                        help="seconds the answer to the end of a mail takes (the mail is taken)")
    parser.add_argument("--drop-after-data", action="store_true",
                        help="close the connection at the end of a mail, without an answer and without the mail")
    parser.add_argument("--log")
    args = parser.parse_args()

    journal = Journal(args.log)
    handler = Handler(args, journal)
    offered = [m for m in args.mechanisms.split(",") if m]
    context = None
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def factory():
        smtp = PeerSMTP(handler, hostname="peer.test", data_size_limit=args.size or None,
                        authenticator=handler.authenticator, auth_require_tls=False,
                        auth_exclude_mechanism=[m for m in ALL_MECHANISMS if m not in offered],
                        tls_context=context if args.tls == "starttls" else None,
                        enable_SMTPUTF8=False)
        smtp.journal = journal
        smtp.refuse_ehlo = args.refuse_ehlo
        smtp.hold = args.hold
        if not offered:
            smtp._auth_methods = {}
        return smtp

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(
        factory, host=args.host, port=args.port, ssl=context if args.tls == "implicit" else None))
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.add_signal_handler(signal.SIGINT, loop.stop)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
