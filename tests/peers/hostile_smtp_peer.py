"""An SMTP server that never lets an exchange end, for the client's bounds.

Prints "PORT <n>" once it listens on 127.0.0.1 (port 0 picks a free one). Modes:
  slow       the greeting "220 ..." one byte every --interval seconds, then nothing more
  endless    a greeting, then "250-" continuation lines without end as the answer to EHLO
  hugeline   a greeting, then one line without a line end that never ends
With --honest-first N the first N connections get a short honest dialogue instead (greeting, EHLO,
MAIL, RCPT, DATA, QUIT all accepted), so that a client can log in before the next exchange turns
hostile. Every connection is served on a thread of its own until the client leaves.
"""

import argparse
import socket
import sys
import threading
import time


def serve_slow(sock, args):
    for byte in b"220 slow.peer.test ESMTP\r\n" * 1000:
        sock.sendall(bytes([byte]))
        time.sleep(args.interval)


def read_line(sock):
    data = b""
    while b"\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            raise ConnectionError("client left")
        data += chunk
    return data


def serve_endless(sock, args):
    sock.sendall(b"220 endless.peer.test ESMTP\r\n")
    read_line(sock)
    line = b"250-" + b"x" * 1000 + b"\r\n"
    block = line * 64
    while True:
        sock.sendall(block)


def serve_hugeline(sock, args):
    sock.sendall(b"220 huge.peer.test ESMTP\r\n")
    read_line(sock)
    block = b"250 " + b"y" * 65536
    while True:
        sock.sendall(block)


def serve_honestly(sock, args):
    sock.sendall(b"220 honest.peer.test ESMTP\r\n")
    data = b""
    in_data = False
    while True:
        while b"\n" not in data:
            chunk = sock.recv(65536)
            if not chunk:
                return
            data += chunk
        line, data = data.split(b"\n", 1)
        line = line.rstrip(b"\r")
        if in_data:
            if line == b".":
                in_data = False
                sock.sendall(b"250 accepted\r\n")
            continue
        word = line[:4].upper()
        if word == b"QUIT":
            sock.sendall(b"221 bye\r\n")
            return
        if word == b"DATA":
            in_data = True
            sock.sendall(b"354 go on\r\n")
        elif word == b"EHLO":
            sock.sendall(b"250-honest.peer.test\r\n250 SIZE 100000000\r\n")
        else:
            sock.sendall(b"250 ok\r\n")


MODES = {"slow": serve_slow, "endless": serve_endless, "hugeline": serve_hugeline}
honest_left = 0
honest_lock = threading.Lock()


def handle(sock, args):
    global honest_left
    with honest_lock:
        honest = honest_left > 0
        honest_left -= 1 if honest else 0
    try:
        (serve_honestly if honest else MODES[args.mode])(sock, args)
    except OSError:
        pass
    finally:
        sock.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=sorted(MODES))
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--interval", type=float, default=2.0, help="seconds between bytes (slow)")
    p.add_argument("--honest-first", type=int, default=0, help="connections served honestly first")
    args = p.parse_args()
    global honest_left
    honest_left = args.honest_first
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(16)
    print("PORT %d" % server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=handle, args=(conn, args), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
