"""HTTPS stand-in for OAuth token and user-information endpoints on 127.0.0.1; prints "PORT <n>".

Usage: oauth_peer.py <work folder> --cert <pem> --key <pem>

Every request is appended as one JSON line to <folder>/requests.jsonl (method, path, query,
headers, body). Replies come from <folder>/replies.json, read at each request: a map from path to
a reply {"status": n, "body": text} or a list of replies served in turn (the last one repeats).
Unknown paths get 404.
"""

import argparse
import json
import os
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

lock = threading.Lock()
served = {}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    folder = args.folder

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            parts = urlsplit(self.path)
            with lock:
                with open(os.path.join(folder, "requests.jsonl"), "a") as f:
                    f.write(json.dumps({"method": self.command, "path": parts.path, "query": parts.query,
                                        "headers": {k.lower(): v for k, v in self.headers.items()},
                                        "body": body.decode("utf-8", "replace")}) + "\n")
                try:
                    with open(os.path.join(folder, "replies.json")) as f:
                        replies = json.load(f)
                except OSError:
                    replies = {}
                reply = replies.get(parts.path)
                if isinstance(reply, list):
                    index = served.get(parts.path, 0)
                    served[parts.path] = index + 1
                    reply = reply[min(index, len(reply) - 1)]
            if reply is None:
                reply = {"status": 404, "body": '{"error":"not_found"}'}
            data = reply["body"].encode("utf-8")
            self.send_response(reply["status"])
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        do_GET = do_POST = do_PUT = do_DELETE = handle_any

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
