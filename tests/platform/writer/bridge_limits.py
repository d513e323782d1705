"""Checks the bridge module's rules without Writer: frame size cap, deadline for a begun frame,
answers to broken calls, that only a peer of our own uid is served, that calls of two bridges take
turns, that a refused merge is asked once more, that several records merged at once each get their
own file, that the printer calls leave the document's
modified flag alone, and that folders of ended Writers are removed. Prints one line per check and
exits 1 when one fails."""

import json
import os
import shutil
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


class Services:
    """A running Writer's services, as far as the bridge asks for them here."""

    def createInstanceWithContext(self, name, ctx):
        return object()


class NoWriter:
    ServiceManager = Services()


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


# Two bridges of one Writer: their calls take turns, and both are answered.
class SlowBridge:
    def __init__(self, log):
        self.log = log
        self.caller_gone = lambda: False

    def handle(self, call, args):
        self.log.append("begin")
        time.sleep(0.3)
        self.log.append("end")
        return call

    def document_closed(self):
        return False


log = []
replies = []
callers = [threading.Thread(target=lambda: replies.append(json.loads(bridge.answer(
    SlowBridge(log), json.dumps({"call": "merge", "args": []}).encode())))) for _ in range(3)]
for caller in callers:
    caller.start()
for caller in callers:
    caller.join(10)
check("calls of several bridges take turns", log == ["begin", "end"] * 3)
check("every bridge's call is answered", [r.get("ok") for r in replies] == [True] * 3)


# A merge Writer refuses is asked once more; refused again, the answer names the record.
class Document(OpenDocument):
    def __init__(self, modified):
        self.modified = modified
        self.printer = "Office Laser"

    def isModified(self):
        return self.modified

    def setModified(self, value):
        self.modified = value

    def getPrinter(self):
        return (bridge._pv("Name", self.printer),)

    def setPrinter(self, properties):
        self.printer = properties[0].Value
        self.modified = True  # as Writer does

    def print(self, properties):
        pass


def merging(refusals):
    work = tempfile.mkdtemp()
    served_bridge = bridge.WriterDocumentBridge(NoWriter(), OpenDocument(), work)
    served_bridge.source = bridge.DataSourceState("people", "people", 0, None, ["Name"], 3, [True] * 3)
    attempts = []

    def merge_once(source, records, out, save_filter, single_file):
        attempts.extend(records)
        if len(attempts) <= refusals:
            raise RuntimeError("at ./sw/source/uibase/uno/unomailmerge.cxx:592")
        with open(os.path.join(out, "merged0.doc"), "w") as merged:
            merged.write("record %d" % records[0])

    served_bridge._merge_once = merge_once
    target = os.path.join(work, "out.doc")
    reply = json.loads(bridge.answer(served_bridge, json.dumps({"call": "merge", "args": [2, target]}).encode()))
    return reply, attempts, os.path.exists(target)


reply, attempts, written = merging(1)
check("a merge refused once is asked again", reply.get("ok") is True and attempts == [2, 2] and written)
reply, attempts, written = merging(2)
check("a merge refused twice names the record, not Writer's sources",
      reply.get("ok") is False and reply.get("reason") == "merge" and reply.get("record") == 2
      and "sw/source" not in reply.get("error", "") and attempts == [2, 2] and not written)



# Several records in one merge: Writer numbers its documents in the order asked for, and each goes
# to its own file. A merge of several that Writer refuses is done record by record, so that the one
# it refuses again is named; a caller that has gone gets none of them.
def merging_several(refused_records, caller_gone=False):
    work = tempfile.mkdtemp()
    served_bridge = bridge.WriterDocumentBridge(NoWriter(), OpenDocument(), work)
    served_bridge.source = bridge.DataSourceState("people", "people", 0, None, ["Name"], 5, [True] * 5)
    served_bridge.caller_gone = lambda: caller_gone
    calls = []

    def merge_once(source, records, out, save_filter, single_file):
        calls.append((list(records), save_filter, single_file))
        if any(record in refused_records for record in records):
            raise RuntimeError("at ./sw/source/uibase/uno/unomailmerge.cxx:592")
        for number, record in enumerate(records):
            with open(os.path.join(out, "merged%d.pdf" % number), "w") as merged:
                merged.write("record %d" % record)

    served_bridge._merge_once = merge_once
    targets = [os.path.join(work, "job%d.pdf" % job) for job in range(3)]
    reply = json.loads(bridge.answer(served_bridge, json.dumps(
        {"call": "mergeRecords", "args": [[4, 1, 5], targets]}).encode()))
    written = []
    for target in targets:
        if os.path.exists(target):
            with open(target) as merged:
                written.append(merged.read())
        else:
            written.append(None)
    leftovers = [name for name in os.listdir(work) if not name.startswith("job")]
    shutil.rmtree(work)
    return reply, calls, written, leftovers


reply, calls, written, leftovers = merging_several(set())
check("several records are merged as PDF in one merge, each into its own file",
      reply.get("ok") is True and calls == [([4, 1, 5], bridge.PDF_FILTER, False)]
      and written == ["record 4", "record 1", "record 5"] and leftovers == [])
reply, calls, written, leftovers = merging_several({1})
check("a refused merge of several is done record by record and names the refused record",
      reply.get("ok") is False and reply.get("reason") == "merge" and reply.get("record") == 1
      and [c[0] for c in calls] == [[4, 1, 5], [4], [1], [1]] and written[0] == "record 4" and leftovers == [])
reply, calls, written, leftovers = merging_several(set(), caller_gone=True)
check("a caller that gave up on a merge of several gets none of its documents",
      reply.get("ok") is False and written == [None] * 3 and leftovers == [])
for name, args in [("records and file names of different counts", [[1, 2], ["/tmp/a.pdf"]]),
                   ("a record outside the source", [[6], ["/tmp/a.pdf"]]),
                   ("a relative file name", [[1], ["a.pdf"]]),
                   ("too many records at once", [list(range(1, 102)), ["/tmp/a.pdf"] * 101])]:
    served_bridge = bridge.WriterDocumentBridge(NoWriter(), OpenDocument(), "/")
    served_bridge.source = bridge.DataSourceState("people", "people", 0, None, ["Name"], 5, [True] * 5)
    reply = json.loads(bridge.answer(served_bridge, json.dumps({"call": "mergeRecords", "args": args}).encode()))
    check("a merge of %s is refused" % name, reply.get("ok") is False and reply.get("reason") is None)


class EndedWriter:
    """Outside Writer the bridge outlives a Writer that crashed: every call fails."""

    class ServiceManager:
        @staticmethod
        def createInstanceWithContext(name, ctx):
            raise RuntimeError("Binary URP bridge disposed during call")


served_bridge = bridge.WriterDocumentBridge(EndedWriter(), OpenDocument(), "/")
served_bridge.source = bridge.DataSourceState("people", "people", 0, None, ["Name"], 3, [True] * 3)
reply = json.loads(bridge.answer(served_bridge, json.dumps({"call": "merge", "args": [1, "/tmp/x.doc"]}).encode()))
check("a call after Writer ended says so", reply.get("ok") is False and reply.get("reason") == "ended")

try:
    import uno  # noqa: F401  (PropertyValue needs Writer's Python bridge)
    have_uno = True
except ImportError:
    have_uno = False
if have_uno:
    for modified in (False, True):
        document = Document(modified)
        printing = bridge.WriterDocumentBridge(NoWriter(), document, "/")
        printing.set_active_printer("QuorvaneClientPrinter")
        printing.print_document()
        printing.set_active_printer("Office Laser")
        check("the printer calls leave a%s document so" % (" changed" if modified else "n unchanged"),
              document.modified == modified and document.printer == "Office Laser")

# Folders of commands whose Writer ended without cleaning up are removed at the next start; those
# of running Writers, and other folders, stay.
base = tempfile.mkdtemp()
child = os.fork()
if child == 0:
    os._exit(0)
os.waitpid(child, 0)
own = "%d-%s" % (os.getpid(), bridge.process_start(os.getpid()))
folders = {"quorvane-writer-%d-1-abc" % child: False, "quorvane-writer-%d-1-abc" % os.getpid(): False,
           "quorvane-writer-%s-abc" % own: True, "quorvane-writer-turn-x.lock": True, "other": True}
for name in folders:
    os.mkdir(os.path.join(base, name))
    with open(os.path.join(base, name, "letter.odt"), "w") as letter:
        letter.write("Dear Anna")
os.environ["XDG_RUNTIME_DIR"] = base
made = bridge.private_folder()
check("a new command's folder names its Writer", os.path.basename(made).startswith("quorvane-writer-%s-" % own))
for name, stays in folders.items():
    check("%s %s" % (name, "stays" if stays else "is removed"), os.path.isdir(os.path.join(base, name)) == stays)
shutil.rmtree(base)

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
