"""An HTTP(S) peer that misbehaves on purpose, on 127.0.0.1.

Usage: hostile_http_peer.py <work folder> --cert <pem> --key <pem> [--plain]; prints "PORT <n>".

What it does is read from <folder>/hostile.json at each request:
  {"mode": "record", "body": text}        answers 200 with the text (the default)
  {"mode": "redirect", "status": 307, "location": url}
  {"mode": "endless"}                     announces 2 GiB and sends zeros until the client leaves
  {"mode": "endless", "chunked": true}    the same without a length, chunk after chunk
  {"mode": "trickle"}                     a 200 whose body comes one byte a second
  {"mode": "challenge", "schemes": ["Basic realm=\"x\""]}  401 with these WWW-Authenticate lines;
                                          a request that carries an Authorization gets 403
  {"mode": "challenges", "sequence": [["NTLM"], ["NTLM"], ["Basic"]]}  the n-th request since this
                                          configuration gets a 401 with the n-th lines, whatever it
                                          carries; after the last, the last again
Every request is appended to <folder>/requests.jsonl: method, path, headers (lower-case names) and
the body as text.
"""

import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import https_peer  # noqa: E402


def main():
    args = https_peer.arguments((("--plain",), {"action": "store_true"}))
    folder = args.folder
    sequence_lock = threading.Lock()
    sequence_state = {"key": None, "index": 0}

    def next_in_sequence(config):
        with sequence_lock:
            key = json.dumps(config, sort_keys=True)
            if sequence_state["key"] != key:
                sequence_state["key"] = key
                sequence_state["index"] = 0
            steps = config.get("sequence", [[]])
            step = steps[min(sequence_state["index"], len(steps) - 1)]
            sequence_state["index"] += 1
            return step

    class Handler(https_peer.Handler):
        def handle_any(self):
            body = self.read_body()
            https_peer.append_line(os.path.join(folder, "requests.jsonl"),
                                   {"method": self.command, "path": self.path, "headers": self.lower_headers(),
                                    "body": body.decode("utf-8", "replace")})
            config = https_peer.read_json(os.path.join(folder, "hostile.json"))
            mode = config.get("mode", "record")
            try:
                if mode == "redirect":
                    self.send_text(config.get("status", 302), "text/plain", "moved",
                                   [("Location", config["location"])])
                elif mode == "challenges":
                    self.send_response(401)
                    for scheme in next_in_sequence(config):
                        self.send_header("WWW-Authenticate", scheme)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                elif mode == "challenge" and "Authorization" in self.headers:
                    self.send_text(403, "text/plain", "forbidden")
                elif mode == "challenge":
                    self.send_response(401)
                    for scheme in config.get("schemes", []):
                        self.send_header("WWW-Authenticate", scheme)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                elif mode == "endless":
                    self.send_response(200)
                    self.send_header("Content-Type", "text/xml")
                    chunked = config.get("chunked", False)
                    if chunked:
                        self.send_header("Transfer-Encoding", "chunked")
                    else:
                        self.send_header("Content-Length", str(2 * 1024 ** 3))
                    self.end_headers()
                    block = b"x" * 65536
                    while True:
                        if chunked:
                            self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
                        else:
                            self.wfile.write(block)
                elif mode == "trickle":
                    self.send_response(200)
                    self.send_header("Content-Type", "text/xml")
                    self.send_header("Content-Length", "100000")
                    self.end_headers()
                    while True:
                        self.wfile.write(b" ")
                        self.wfile.flush()
                        time.sleep(1)
                else:
                    self.send_text(200, "text/xml; charset=utf-8", config.get("body", "ok"))
            except (BrokenPipeError, ConnectionResetError, OSError):
                self.close_connection = True

        do_GET = do_POST = do_HEAD = do_PUT = handle_any

    https_peer.serve(Handler, args.cert, args.key, args.plain)


if __name__ == "__main__":
    main()
