"""What the HTTPS test peers share: arguments, request reading and logging, replies served in
turn, and a threading server (behind a certificate, or plain) that prints "PORT <n>" once it
listens."""

import argparse
import json
import os
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
_served = {}


def arguments(*extra):
    """Parses <folder> --cert --key plus the (flags, keywords) pairs a peer adds."""
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    for flags, keywords in extra:
        parser.add_argument(*flags, **keywords)
    return parser.parse_args()


def append_line(path, entry):
    with lock:
        with open(path, "a") as f:
            f.write(json.dumps(entry) + "\n")


def in_turn(key, reply):
    """A list of replies is served in turn, the last one repeating; anything else as it is."""
    if not isinstance(reply, list):
        return reply
    with lock:
        index = _served.get(key, 0)
        _served[key] = index + 1
    return reply[min(index, len(reply) - 1)]


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except OSError:
        return {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def lower_headers(self):
        return {k.lower(): v for k, v in self.headers.items()}

    def send_text(self, status, content_type, text, headers=()):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(data)


def serve(handler, cert, key, plain=False):
    """Serves behind the certificate, or over plain HTTP when `plain`."""
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if not plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)
