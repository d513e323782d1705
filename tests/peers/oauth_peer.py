"""HTTPS stand-in for OAuth token and user-information endpoints on 127.0.0.1; prints "PORT <n>".

Usage: oauth_peer.py <work folder> --cert <pem> --key <pem>

Every request is appended as one JSON line to <folder>/requests.jsonl (method, path, query,
headers, body). Replies come from <folder>/replies.json, read at each request: a map from path to
a reply {"status": n, "body": text, "delay": seconds (optional, before the answer)} or a list of
replies served in turn (the last one repeats).
Unknown paths get 404.
"""

import os
import sys
import time
from urllib.parse import urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import https_peer  # noqa: E402


def main():
    args = https_peer.arguments()
    folder = args.folder

    class Handler(https_peer.Handler):
        def handle_any(self):
            body = self.read_body()
            parts = urlsplit(self.path)
            https_peer.append_line(os.path.join(folder, "requests.jsonl"),
                                   {"method": self.command, "path": parts.path, "query": parts.query,
                                    "headers": self.lower_headers(), "body": body.decode("utf-8", "replace")})
            replies = https_peer.read_json(os.path.join(folder, "replies.json"))
            reply = https_peer.in_turn(parts.path, replies.get(parts.path))
            if reply is None:
                reply = {"status": 404, "body": '{"error":"not_found"}'}
            time.sleep(reply.get("delay", 0))
            self.send_text(reply["status"], "application/json", reply["body"])

        do_GET = do_POST = do_PUT = do_DELETE = handle_any

    https_peer.serve(Handler, args.cert, args.key)


if __name__ == "__main__":
    main()
