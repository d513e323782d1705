"""Runs tinyproxy on a free port of 127.0.0.1 (or of --listen, another loopback address) with an
optional Basic login and prints "PORT <n>".
Each request it passes on (CONNECT host:port for HTTPS) is logged in <folder>/tinyproxy.log.

Usage: tinyproxy_peer.py [--listen <address>] <work folder> [user password]
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time


def free_port(address):
    with socket.socket() as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def main():
    address = "127.0.0.1"
    if len(sys.argv) > 2 and sys.argv[1] == "--listen":
        address = sys.argv[2]
        del sys.argv[1:3]
    folder = sys.argv[1]
    port = free_port(address)
    # tinyproxy opens its log as nobody, who may not reach the work folder: the log lies in the
    # system's temp folder and the work folder links to it.
    handle, log = tempfile.mkstemp(prefix="tinyproxy-", suffix=".log", dir="/tmp")
    os.close(handle)
    os.chmod(log, 0o666)
    os.symlink(log, os.path.join(folder, "tinyproxy.log"))
    lines = [f"Port {port}", f"Listen {address}", "Allow 127.0.0.0/8", "Timeout 60", "MaxClients 50",
             "LogLevel Info", f'LogFile "{log}"']
    if len(sys.argv) >= 4:
        lines.append(f"BasicAuth {sys.argv[2]} {sys.argv[3]}")
    if os.geteuid() == 0:
        lines += ["User nobody", "Group nogroup"]
    config = os.path.join(folder, "tinyproxy.conf")
    with open(config, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(folder, 0o755)
    child = subprocess.Popen(["/usr/bin/tinyproxy", "-d", "-c", config],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(*_):
        child.terminate()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    deadline = time.time() + 20
    while time.time() < deadline:
        if child.poll() is not None:
            sys.exit("tinyproxy ended early")
        try:
            socket.create_connection((address, port), 0.5).close()
            break
        except OSError:
            time.sleep(0.05)
    print("PORT", port, flush=True)
    try:
        child.wait()
    finally:
        if child.poll() is None:
            child.kill()
        os.unlink(log)


if __name__ == "__main__":
    main()
