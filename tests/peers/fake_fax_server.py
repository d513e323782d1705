#!/usr/bin/python3
"""Fake fax server for the client's TCP line protocol.

Every connection gets the greeting line, then the server reads one command line
("WORD|arg|..." ended by CR LF), records it and answers from the reply folder:

  REPLIES/WORD/<first argument>   when the first argument is a plain file name and that file exists
  REPLIES/WORD                    otherwise, when it exists
  nothing                         for commands without a reply

and then closes the connection. Each received line is recorded as "<n>\t<line>", n being the
connection's number in the order the connections were accepted (handlers run in parallel, so
the file itself may list them out of order). A reply file whose name ends in ".stall" is sent and the
connection is then kept open without further data; one ending in ".reset" is sent and the
connection is then reset instead of being closed. Two kinds play a hostile server: a reply file
ending in ".trickle" is sent one byte every --trickle seconds, over and over, and one ending in
".flood" is sent over and over as fast as the client takes it; neither ever ends by itself.

Start by hand:  fake_fax_server.py --port 13000 --replies DIR [--record FILE]
With --port 0 a free port is chosen; the first line on standard output is "PORT <n>".
"""
import argparse
import os
import socket
import socketserver
import struct
import sys
import threading
import time

record_lock = threading.Lock()


def find_reply(folder, line):
    if not folder:
        return None, None
    parts = line.split("|")
    word = parts[0]
    if not word or "/" in word or word in (".", ".."):
        return None, None
    candidates = []
    if len(parts) > 1:
        arg = parts[1]
        if arg and "/" not in arg and arg not in (".", ".."):
            candidates.append(os.path.join(folder, word, arg))
    candidates.append(os.path.join(folder, word))
    for base in candidates:
        for suffix in ("", ".stall", ".reset", ".trickle", ".flood"):
            path = base + suffix
            if os.path.isfile(path):
                return path, suffix
    return None, None


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.sequence = request_sequence.pop(self.request, 0)
        opts = self.server.opts
        sock = self.request
        if opts.no_greeting:
            time.sleep(opts.hold)
            return
        if opts.partial_greeting:
            sock.sendall(opts.greeting.encode("utf-8"))
            time.sleep(opts.hold)
            return
        sock.sendall((opts.greeting + "\r\n").encode("utf-8"))
        data = b""
        sock.settimeout(opts.hold)
        try:
            while b"\n" not in data:
                chunk = sock.recv(4096)
                if not chunk:
                    break
                data += chunk
        except OSError:
            return
        if not data:
            return
        line = data.split(b"\n", 1)[0].rstrip(b"\r").decode("utf-8", "replace")
        with record_lock:
            if opts.record:
                with open(opts.record, "a", encoding="utf-8") as f:
                    f.write("%d\t%s\n" % (self.sequence, line))
            print("RECEIVED " + line, flush=True)
        path, kind = find_reply(opts.replies, line)
        content = b""
        if path:
            with open(path, "rb") as f:
                content = f.read()
        if kind in (".trickle", ".flood"):
            send_without_end(sock, content or b" ", kind, opts.trickle)
            return
        sock.sendall(content)
        if kind == ".stall":
            time.sleep(opts.hold)
        elif kind == ".reset":
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            sock.close()


def send_without_end(sock, content, kind, interval):
    try:
        while True:
            if kind == ".flood":
                sock.sendall(content)
                continue
            for byte in content:
                sock.sendall(bytes([byte]))
                time.sleep(interval)
    except OSError:
        pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    accepted = 0

    def process_request(self, request, client_address):
        # called in accept order, before the handler thread starts
        Server.accepted += 1
        request_sequence[request] = Server.accepted
        super().process_request(request, client_address)


request_sequence = {}


def main():
    p = argparse.ArgumentParser(description="Fake fax server (line protocol)")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=13000)
    p.add_argument("--replies", default="", help="folder of reply files")
    p.add_argument("--record", default="", help="file that receives every command line")
    p.add_argument("--greeting", default="200 Quorvane 6.0")
    p.add_argument("--no-greeting", action="store_true", help="accept connections and stay silent")
    p.add_argument("--partial-greeting", action="store_true",
                   help="send the greeting without its line end, hold the connection, close it")
    p.add_argument("--hold", type=float, default=60.0, help="seconds a silent or stalled connection is held")
    p.add_argument("--trickle", type=float, default=2.0, help="seconds between the bytes of a .trickle reply")
    opts = p.parse_args()
    server = Server((opts.host, opts.port), Handler)
    server.opts = opts
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
