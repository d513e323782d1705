"""Checks the bridge module's socket rules without Writer: frame size cap, deadline for a begun
frame, answers to broken calls, and that only a peer of our own uid is served. Prints one line
per check and exits 1 when one fails."""

import json
import os
import socket
import struct
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[1])
import quorvane_writer_bridge as bridge  # noqa: E402

failures = []


def check(name, ok):
    print("%s %s" % ("ok" if ok else "FAILED", name))
    if not ok:
        failures.append(name)


class NoWriter:
    ServiceManager = None


class OpenDocument:
    def getArgs(self):
        return ()


def served(client_sends, timeout=5.0):
    """What the bridge answers to these bytes, and whether it ended the connection."""
    ours, theirs = socket.socketpair()
    worker = threading.Thread(target=bridge.serve, args=(theirs, bridge.WriterDocumentBridge(NoWriter(), OpenDocument(), "/")))
    worker.start()
    ours.sendall(client_sends)
    ours.settimeout(timeout)
    received = b""
    try:
        while True:
            chunk = ours.recv(65536)
            if not chunk:
                break
            received += chunk
    except socket.timeout:
        pass
    except ConnectionResetError:  # closed with our bytes unread
        pass
    ours.close()
    worker.join(timeout)
    return received, not worker.is_alive()


def frame(payload):
    return struct.pack(">I", len(payload)) + payload


bridge.FRAME_TIMEOUT_S = 0.5

answer, ended = served(struct.pack(">I", 2 * 1024 * 1024) + b"x" * 100)
check("a frame over 1 MiB ends the connection unanswered", answer == b"" and ended)

started = time.monotonic()
answer, ended = served(b"\x00\x00", timeout=5.0)
check("a begun frame that stalls ends the connection", answer == b"" and ended and time.monotonic() - started < 4)

for name, request, expected in [
        ("not JSON", b"{", None),
        ("an unknown call", json.dumps({"call": "format", "args": []}).encode(), "Unknown call format"),
        ("wrong arguments", json.dumps({"call": "fieldValue", "args": [1]}).encode(), "Wrong arguments for fieldValue"),
        ("no data source open", json.dumps({"call": "fieldValue", "args": [1, 1]}).encode(), "No data source is open")]:
    ours, theirs = socket.socketpair()
    worker = threading.Thread(target=bridge.serve, args=(theirs, bridge.WriterDocumentBridge(NoWriter(), OpenDocument(), "/")))
    worker.start()
    ours.sendall(frame(request))
    ours.settimeout(5)
    length = struct.unpack(">I", ours.recv(4))[0]
    reply = json.loads(ours.recv(length).decode())
    ours.close()
    worker.join(5)
    check("%s is refused" % name, reply.get("ok") is False and (expected is None or reply.get("error") == expected))

if os.getuid() == 0:
    folder = tempfile.mkdtemp()
    os.chmod(folder, 0o755)
    server, path = bridge.listen(folder)
    os.chmod(path, 0o777)
    pid = os.fork()
    if pid == 0:
        os.setgid(65534)
        os.setuid(65534)
        other = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        other.connect(path)
        time.sleep(3)
        os._exit(0)
    stranger = bridge.accept_own_peer(server, time.monotonic() + 1.5)
    own = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    own.connect(path)
    accepted = bridge.accept_own_peer(server, time.monotonic() + 1.5)
    check("a peer of another user is not served", stranger is None)
    check("a peer of our own user is served", accepted is not None)
    os.waitpid(pid, 0)
    own.close()
    server.close()
    os.unlink(path)
    os.rmdir(folder)

sys.exit(1 if failures else 0)
