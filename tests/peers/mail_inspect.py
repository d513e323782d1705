"""Prints the structure of a stored mail (.eml) as JSON, read with Python's email package.

With a folder as second argument, attachments are also saved there under their file names."""

import email
import email.policy
import hashlib
import json
import os
import sys


def main():
    raw = open(sys.argv[1], "rb").read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    lines = raw.split(b"\r\n")
    result = {
        "headers": {k: str(v) for k, v in msg.items()},
        "content_type": msg.get_content_type(),
        "all_lines_crlf": b"\n" not in raw.replace(b"\r\n", b""),
        "longest_line": max(len(line) for line in lines),
        "defects": [str(d) for d in msg.defects],
        "parts": [],
        # The mailboxes of the address fields as the email package parses them.
        "addresses": {
            name: [
                {"display_name": a.display_name, "username": a.username, "domain": a.domain}
                for a in msg[name].addresses
            ]
            for name in ("From", "To")
            if msg[name] is not None and hasattr(msg[name], "addresses")
        },
    }
    for part in msg.iter_parts() if msg.is_multipart() else [msg]:
        payload = part.get_payload(decode=True) or b""
        entry = {
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "encoding": part.get("Content-Transfer-Encoding", ""),
            "disposition": part.get_content_disposition(),
            "filename": part.get_filename(),
            "size": len(payload),
            "sha256": hashlib.sha256(payload).hexdigest(),
            "defects": [str(d) for d in part.defects],
        }
        if len(sys.argv) > 2 and part.get_filename():
            with open(os.path.join(sys.argv[2], os.path.basename(part.get_filename())), "wb") as out:
                out.write(payload)
        if part.get_content_maintype() == "text":
            entry["text"] = part.get_content()
        result["parts"].append(entry)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
