"""The Writer side of the fax add-in.

The add-in's logic runs in our own program (quorvane-writer-addin). This module answers the calls
it makes on Writer's objects for one document: printer, printing, the mail-merge data source and
the merge of one record. Calls travel on a local socket in a private folder: every message is a
frame of a 4-byte big-endian length and UTF-8 JSON, {"call": name, "args": [...]} answered by
{"ok": true, "value": ...} or {"ok": false, "error": text}. Only a peer of our own uid is served.

Calls on Writer's documents take turns: every bridge of one Writer (each command runs in a thread
of its own) waits for the one lock of this module before it touches Writer, so that no two merges,
stores, closes or printer changes ever overlap; Writer breaks when they do.

Inside Writer the extension's commands call run_command(); outside Writer (tests, scripts) the
module connects to a running Writer over a UNO pipe, and the bridges of that Writer, each a process
of its own, also share a lock file named after the pipe:

    python3 quorvane_writer_bridge.py --uno NAME --document FILE --socket PATH
    python3 quorvane_writer_bridge.py --uno NAME --document FILE --run PROGRAM ARGS...
"""

import contextlib
import fcntl
import json
import os
import re
import select
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

MAX_FRAME = 1024 * 1024
# Once a frame has begun, the rest must follow within this time.
FRAME_TIMEOUT_S = 10.0
# How long a program we start may take to connect.
CONNECT_TIMEOUT_S = 30.0
MAX_RECORDS = 100000
# Records merged in one call at most.
MAX_MERGE_BATCH = 100
# Writer's export of a text document as PDF.
PDF_FILTER = "writer_pdf_Export"
# How long a call waits for its turn on Writer while another bridge's calls run.
TURN_TIMEOUT_S = 600.0

# The turn on Writer, shared by every bridge in this process.
_writer_turn = threading.Lock()
# Outside Writer: the lock file shared with the other processes serving the same Writer.
_turn_file = None
# Writer's mail-merge service, one for all bridges (see WriterDocumentBridge._merge_once).
_merge_service = None


class BridgeError(Exception):
    pass


class MergeRefused(BridgeError):
    """Writer refused the merge of a record, also when asked again."""

    def __init__(self, record):
        BridgeError.__init__(self, "Writer refused the merge of record %d" % record)
        self.record = record


@contextlib.contextmanager
def writer_turn(given_up=lambda: False):
    """Waits until no other bridge of this Writer is calling it; BridgeError when the caller gave up
    meanwhile or the wait is too long."""
    deadline = time.monotonic() + TURN_TIMEOUT_S

    def wait_more():
        if given_up() or time.monotonic() > deadline:
            raise BridgeError("Writer is busy with another fax command")

    while not _writer_turn.acquire(timeout=0.2):
        wait_more()
    held = None
    try:
        if _turn_file:
            held = os.open(_turn_file, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
            while True:
                try:
                    fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    break
                except BlockingIOError:
                    wait_more()
                    time.sleep(0.05)
        yield
    finally:
        if held is not None:
            os.close(held)
        _writer_turn.release()


def _pv(name, value):
    import uno  # noqa: F401  (the UNO bridge must be loaded before its types)
    from com.sun.star.beans import PropertyValue
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def _nv(name, value):
    import uno  # noqa: F401  (the UNO bridge must be loaded before its types)
    from com.sun.star.beans import NamedValue
    return NamedValue(name, value)


def _file_url(path):
    import uno
    return uno.systemPathToFileUrl(path)


def _numbered_documents(folder):
    """The documents a merge wrote into `folder`, "merged0.pdf", "merged1.pdf", ..., in the order
    of their numbers; None when something else is there."""
    numbered = {}
    for name in os.listdir(folder):
        match = re.fullmatch(r"merged(\d+)\.\w+", name)
        if match is None or not os.path.isfile(os.path.join(folder, name)):
            return None
        numbered[int(match.group(1))] = os.path.join(folder, name)
    if sorted(numbered) != list(range(len(numbered))):
        return None
    return [numbered[number] for number in range(len(numbered))]


class DataSourceState:
    """The document's mail-merge data source, opened once per mass-fax command."""

    def __init__(self, name, command, command_type, rowset, fields, count, included):
        self.name = name
        self.command = command
        self.command_type = command_type
        self.rowset = rowset
        self.fields = fields
        self.count = count
        self.included = included


class WriterDocumentBridge:
    """Answers the add-in's calls on one Writer document."""

    def __init__(self, ctx, document, work_folder):
        self.ctx = ctx
        self.doc = document
        self.work = work_folder
        self.smgr = ctx.ServiceManager
        self.source = None
        self.values = []
        self.stored_copy = None
        # Whether the caller of the running call has given up on it (see serve()).
        self.caller_gone = lambda: False
        # Files the running call made for its caller: removed when the answer cannot be delivered.
        self.made = []

    def _create(self, service):
        return self.smgr.createInstanceWithContext(service, self.ctx)

    # -- printer and printing --------------------------------------------------------------
    def active_printer(self):
        for prop in self.doc.getPrinter():
            if prop.Name == "Name":
                return str(prop.Value)
        return ""

    def _keeping_modified_flag(self, change):
        """Writer marks the document as changed when its printer is set: the user's unchanged
        document stays unchanged."""
        was_modified = self.doc.isModified()
        try:
            change()
        finally:
            if not was_modified and self.doc.isModified():
                try:
                    self.doc.setModified(False)
                except Exception:
                    pass

    def set_active_printer(self, name):
        if not isinstance(name, str) or not name.strip():
            raise BridgeError("No printer name")
        self._keeping_modified_flag(lambda: self.doc.setPrinter((_pv("Name", name),)))
        if self.active_printer() != name:
            raise BridgeError("Writer does not know the printer %s" % name)
        return None

    def print_document(self):
        self._keeping_modified_flag(lambda: self.doc.print((_pv("Wait", True),)))
        return None

    # -- mail-merge data source ------------------------------------------------------------
    def _document_source(self):
        settings = self.doc.createInstance("com.sun.star.text.DocumentSettings")
        name = settings.CurrentDatabaseDataSource or ""
        command = settings.CurrentDatabaseCommand or ""
        command_type = int(settings.CurrentDatabaseCommandType or 0)
        if name and command:
            return name, command, command_type
        # A document whose settings name no source takes its merge fields' source.
        masters = self.doc.getTextFieldMasters()
        for master_name in masters.getElementNames():
            if not master_name.startswith("com.sun.star.text.fieldmaster.DataBase."):
                continue
            master = masters.getByName(master_name)
            if master.DataBaseName and master.DataTableName:
                return master.DataBaseName, master.DataTableName, int(master.DataCommandType)
        return "", "", 0

    def _rowset(self, name, command, command_type, filter_text=None):
        rowset = self._create("com.sun.star.sdb.RowSet")
        rowset.DataSourceName = name
        rowset.CommandType = command_type
        rowset.Command = command
        if filter_text:
            rowset.Filter = filter_text
            rowset.ApplyFilter = True
        rowset.execute()
        return rowset

    def _stored_filter(self, name, command, command_type):
        """The filter the user keeps on the table in the data source (LibreOffice stores a
        table's standard filter in the database file); records outside it are excluded."""
        if command_type != 0:
            return ""
        context = self._create("com.sun.star.sdb.DatabaseContext")
        source = context.getByName(name)
        connection = source.getConnection("", "")
        try:
            tables = connection.getTables()
            if not tables.hasByName(command):
                return ""
            table = tables.getByName(command)
            if table.ApplyFilter and table.Filter:
                return table.Filter
            return ""
        finally:
            connection.close()

    @staticmethod
    def _rows(rowset, width):
        rows = []
        if rowset.first():
            while True:
                rows.append(tuple(rowset.getString(i) for i in range(1, width + 1)))
                if len(rows) > MAX_RECORDS:
                    raise BridgeError("The data source has more than %d records" % MAX_RECORDS)
                if not rowset.next():
                    break
        return rows

    def data_source(self):
        self.source = None
        # Each run merges the document as it is now.
        self.stored_copy = None
        name, command, command_type = self._document_source()
        if not name:
            return {"name": "", "fields": [], "count": 0, "included": []}
        rowset = self._rowset(name, command, command_type)
        fields = list(rowset.getColumns().getElementNames())
        # getElementNames keeps the column order of the source; values are read by position.
        rows = self._rows(rowset, len(fields))
        included = [True] * len(rows)
        filter_text = self._stored_filter(name, command, command_type)
        if filter_text:
            # The filtered rows come in the same order as all rows: each marks the next equal row.
            kept = self._rows(self._rowset(name, command, command_type, filter_text), len(fields))
            included = [False] * len(rows)
            k = 0
            for i, row in enumerate(rows):
                if k < len(kept) and kept[k] == row:
                    included[i] = True
                    k += 1
        self.source = DataSourceState(name, command, command_type, rowset, fields, len(rows), included)
        self.values = rows
        return {"name": name, "fields": fields, "count": len(rows), "included": included}

    def _need_source(self):
        if self.source is None:
            raise BridgeError("No data source is open")
        return self.source

    def field_value(self, record, index):
        source = self._need_source()
        if not (1 <= record <= source.count) or not (1 <= index <= len(source.fields)):
            raise BridgeError("No value %s of record %s" % (index, record))
        return self.values[record - 1][index - 1]

    def _store_copy(self):
        # The merge reads the document from a file: a copy of its current state, which leaves
        # the user's document, its location and modified flag alone.
        if self.stored_copy is None:
            path = os.path.join(self.work, "letter.odt")
            self.doc.storeToURL(_file_url(path), (_pv("FilterName", "writer8"),))
            self.stored_copy = path
        return self.stored_copy

    def _merge_once(self, source, records, out, save_filter, single_file):
        global _merge_service
        import uno
        selection = []
        for record in records:
            if not source.rowset.absolute(record):
                raise BridgeError("No record %s" % record)
            selection.append(source.rowset.getBookmark())
        # Given with the call, the document is loaded for this merge alone and closed again in it,
        # while Writer holds its own lock. The service makes an empty document of its own, which it
        # frees only when it goes, on whatever thread lets go of it last: one service lives as long
        # as Writer, and its empty document is closed at once.
        if _merge_service is None:
            service = self._create("com.sun.star.text.MailMerge")
            try:
                service.Model.close(True)
            except Exception:
                pass
            _merge_service = service
        arguments = {
            "DocumentURL": _file_url(self._store_copy()),
            "DataSourceName": source.name,
            "Command": source.command,
            "CommandType": source.command_type,
            "OutputType": uno.Any("short", 2),  # file
            "OutputURL": _file_url(out),
            "FileNamePrefix": "merged",
            "SaveAsSingleFile": single_file,
            "SaveFilter": save_filter,
            "ResultSet": source.rowset,
            # Writer numbers the documents it writes in the order of the selection.
            "Selection": uno.Any("[]any", tuple(selection)),
        }
        try:
            _merge_service.execute(tuple(_nv(name, value) for name, value in arguments.items()))
        except Exception:
            self._close_left_behind()
            raise

    def _close_left_behind(self):
        """A merge that failed half way may leave the document it loaded open (hidden): known by
        its place in this command's own folder, it is closed; no other document is touched."""
        try:
            found = self._create("com.sun.star.frame.Desktop").getComponents().createEnumeration()
            while found.hasMoreElements():
                document = found.nextElement()
                url = getattr(document, "URL", "") or ""
                if url.startswith("file:"):
                    import uno
                    path = uno.fileUrlToSystemPath(url)
                    if os.path.commonpath([path, self.work]) == self.work:
                        document.close(True)
        except Exception:
            pass

    @staticmethod
    def _check_target(target):
        if not isinstance(target, str) or not os.path.isabs(target) or os.path.isdir(target):
            raise BridgeError("Not a file name: %s" % target)

    def _check_record(self, source, record):
        if not isinstance(record, int) or isinstance(record, bool) or not (1 <= record <= source.count):
            raise BridgeError("No record %s" % record)

    def _place(self, made, target):
        """Copied beside the target and renamed, so the target is never half written."""
        partial = os.path.join(os.path.dirname(target), ".%s.part" % os.path.basename(target))
        try:
            shutil.copyfile(made, partial)
            os.replace(partial, target)
            self.made.append(target)
        finally:
            if os.path.exists(partial):
                os.remove(partial)

    def _merge_one(self, source, record, target, save_filter):
        for attempt in (1, 2):
            out = tempfile.mkdtemp(dir=self.work)
            try:
                try:
                    self._merge_once(source, [record], out, save_filter, True)
                except BridgeError:
                    raise
                except Exception:
                    # Writer sometimes refuses a merge it does the next time.
                    if attempt == 2 or self.caller_gone() or self.writer_ended() or self.document_closed():
                        raise MergeRefused(record)
                    continue
                produced = [f for f in os.listdir(out) if os.path.isfile(os.path.join(out, f))]
                if len(produced) != 1:
                    raise BridgeError("The merge of record %s gave no document" % record)
                # A caller that stopped waiting (its deadline, or the user cancelled) gets no letter
                # with a person's data in its folder.
                if self.caller_gone():
                    raise BridgeError("The caller gave up on the merge of record %s" % record)
                self._place(os.path.join(out, produced[0]), target)
                return
            finally:
                shutil.rmtree(out, ignore_errors=True)

    def merge_record(self, record, target):
        """One record as a Word 97 document (the name ends in .doc: the file is one)."""
        source = self._need_source()
        self._check_record(source, record)
        self._check_target(target)
        self._merge_one(source, record, target, "MS Word 97")
        return None

    def merge_records(self, records, targets):
        """Several records, each as a PDF document of its own, in one merge: Writer loads the
        letter once for all of them. When Writer refuses that merge, the records are merged one
        by one, so that the one it refuses is named."""
        source = self._need_source()
        if not isinstance(records, list) or not isinstance(targets, list) or len(records) != len(targets) \
                or not 1 <= len(records) <= MAX_MERGE_BATCH:
            raise BridgeError("Wrong records or file names for a merge")
        for record, target in zip(records, targets):
            self._check_record(source, record)
            self._check_target(target)
        out = tempfile.mkdtemp(dir=self.work)
        try:
            produced = None
            try:
                self._merge_once(source, records, out, PDF_FILTER, False)
                produced = _numbered_documents(out)
            except BridgeError:
                raise
            except Exception:
                if self.caller_gone() or self.writer_ended() or self.document_closed():
                    raise
            if produced is not None and len(produced) == len(records):
                if self.caller_gone():
                    raise BridgeError("The caller gave up on the merge of records %s" % records)
                for made, target in zip(produced, targets):
                    self._place(made, target)
                return None
        finally:
            shutil.rmtree(out, ignore_errors=True)
        for record, target in zip(records, targets):
            self._merge_one(source, record, target, PDF_FILTER)
        return None

    def document_closed(self):
        try:
            self.doc.getArgs()
            return False
        except Exception:
            return True

    def writer_ended(self):
        """Writer is gone (outside Writer the bridge outlives it)."""
        try:
            self._create("com.sun.star.frame.Desktop")
            return False
        except Exception:
            return True

    # -- dispatch --------------------------------------------------------------------------
    def handle(self, call, args):
        calls = {
            "activePrinter": (self.active_printer, 0),
            "setActivePrinter": (self.set_active_printer, 1),
            "print": (self.print_document, 0),
            "dataSource": (self.data_source, 0),
            "fieldValue": (self.field_value, 2),
            "merge": (self.merge_record, 2),
            "mergeRecords": (self.merge_records, 2),
        }
        if call not in calls:
            raise BridgeError("Unknown call %s" % call)
        function, arity = calls[call]
        if not isinstance(args, list) or len(args) != arity:
            raise BridgeError("Wrong arguments for %s" % call)
        return function(*args)


# -- frames ---------------------------------------------------------------------------------
def _read_exact(conn, size, deadline):
    data = b""
    while len(data) < size:
        left = deadline - time.monotonic()
        if left <= 0:
            raise BridgeError("The peer is too slow")
        conn.settimeout(left)
        chunk = conn.recv(size - len(data))
        if not chunk:
            raise EOFError()
        data += chunk
    return data


def read_frame(conn, wait_s=None):
    """One frame; None when the peer closed the connection between frames."""
    if wait_s is not None:
        ready, _, _ = select.select([conn], [], [], wait_s)
        if not ready:
            return b""
    try:
        conn.settimeout(None if wait_s is None else FRAME_TIMEOUT_S)
        first = conn.recv(1)
        if not first:
            return None
        deadline = time.monotonic() + FRAME_TIMEOUT_S
        header = first + _read_exact(conn, 3, deadline)
        (length,) = struct.unpack(">I", header)
        if length > MAX_FRAME:
            raise BridgeError("Frame too large")
        return _read_exact(conn, length, deadline)
    except EOFError:
        return None


def write_frame(conn, payload):
    if len(payload) > MAX_FRAME:
        payload = json.dumps({"ok": False, "error": "Answer too large"}).encode()
    conn.settimeout(FRAME_TIMEOUT_S)
    # A peer that has gone is an error here, never a signal that ends Writer.
    conn.sendall(struct.pack(">I", len(payload)) + payload, socket.MSG_NOSIGNAL)


def peer_gone(conn):
    """The peer has closed its end (between frames it sends nothing else)."""
    try:
        ready, _, _ = select.select([conn], [], [], 0)
        if not ready:
            return False
        return conn.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def answer(bridge, payload):
    try:
        request = json.loads(payload.decode("utf-8"))
        if not isinstance(request, dict):
            raise BridgeError("Not a call")
        with writer_turn(bridge.caller_gone):
            try:
                value = bridge.handle(request.get("call"), request.get("args", []))
                reply = {"ok": True, "value": value}
            except Exception:
                if bridge.writer_ended():
                    reply = {"ok": False, "error": "Writer has ended", "reason": "ended"}
                elif bridge.document_closed():
                    # Writer's own text for that is only a place in its sources; the caller shows its own.
                    reply = {"ok": False, "error": "The document was closed in Writer", "reason": "closed"}
                else:
                    raise
    except MergeRefused as error:
        reply = {"ok": False, "error": str(error), "reason": "merge", "record": error.record}
    except Exception as error:  # every failure of Writer becomes the caller's host error
        text = getattr(error, "Message", "") or str(error) or type(error).__name__
        reply = {"ok": False, "error": text}
    return json.dumps(reply).encode("utf-8")


# -- serving --------------------------------------------------------------------------------
FOLDER_PREFIX = "quorvane-writer-"
# A command's folder names the process it lives in (the Writer it serves): pid and start time.
_OWNED_FOLDER = re.compile(re.escape(FOLDER_PREFIX) + r"(\d+)-(\d+)-\w+")


def runtime_folder():
    base = os.environ.get("XDG_RUNTIME_DIR") or tempfile.gettempdir()
    return base if os.path.isdir(base) else tempfile.gettempdir()


def process_start(pid):
    """When the process began (clock ticks after boot, as text); None when it does not run."""
    try:
        with open("/proc/%d/stat" % pid, encoding="ascii", errors="replace") as status:
            data = status.read()
        # After the name in brackets, which may hold anything: state is field 3, start time 22.
        return data[data.rindex(")") + 2:].split()[19]
    except (OSError, ValueError, IndexError):
        return None


def remove_orphaned_folders(base):
    """Removes the folders of commands whose Writer has ended without cleaning up (it crashed or
    was killed): they hold copies of the user's letters."""
    try:
        names = os.listdir(base)
    except OSError:
        return
    for name in names:
        owner = _OWNED_FOLDER.fullmatch(name)
        if owner is None:
            continue
        path = os.path.join(base, name)
        try:
            info = os.lstat(path)
        except OSError:
            continue
        if not stat.S_ISDIR(info.st_mode) or info.st_uid != os.getuid():
            continue
        if process_start(int(owner.group(1))) == owner.group(2):
            continue
        shutil.rmtree(path, ignore_errors=True)


def private_folder():
    base = runtime_folder()
    remove_orphaned_folders(base)
    prefix = "%s%d-%s-" % (FOLDER_PREFIX, os.getpid(), process_start(os.getpid()) or "0")
    return tempfile.mkdtemp(prefix=prefix, dir=base)  # mode 0700


def share_turn_with(pipe_name):
    """Outside Writer: calls take turns with the other processes serving the Writer of this pipe."""
    global _turn_file
    _turn_file = os.path.join(runtime_folder(), "%sturn-%s.lock" % (FOLDER_PREFIX, re.sub(r"[^\w.-]", "_", pipe_name)))


def listen(folder):
    path = os.path.join(folder, "bridge")
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(1)
    return server, path


def accept_own_peer(server, deadline, alive=lambda: True):
    """The first connection of a peer of our own uid; None when the time runs out."""
    while time.monotonic() < deadline and alive():
        ready, _, _ = select.select([server], [], [], 0.2)
        if not ready:
            continue
        conn, _ = server.accept()
        creds = conn.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
        _, uid, _ = struct.unpack("3i", creds)
        if uid == os.getuid():
            return conn
        conn.close()
    return None


def serve(conn, bridge, alive=lambda: True):
    """Answers calls until the peer closes the connection or is gone. What a call made for a peer
    that stopped waiting for it is removed again."""
    bridge.caller_gone = lambda: peer_gone(conn)
    try:
        while alive():
            payload = read_frame(conn, 0.5)
            if payload is None:
                return
            if payload == b"":
                continue
            bridge.made = []
            reply = answer(bridge, payload)
            try:
                write_frame(conn, reply)
            except OSError:
                # Gone while the answer was on its way: nobody takes these files.
                _remove(bridge.made)
                raise
    except (OSError, BridgeError):
        return
    finally:
        conn.close()


def _remove(paths):
    for path in paths:
        try:
            os.remove(path)
        except OSError:
            pass


PROGRAM_NAME = "quorvane-writer-addin"
CAPTION = "Quorvane Client"
MISSING_PROGRAM = {
    "en": "The fax commands need the program %s, which was found neither at %s nor on the search path "
          "(PATH). Please install Quorvane Client or ask your administrator.",
    "de": "Die Faxbefehle brauchen das Programm %s, das weder unter %s noch im Suchpfad (PATH) gefunden "
          "wurde. Bitte installieren Sie Quorvane Client oder wenden Sie sich an Ihren Administrator.",
}
NOT_STARTED = {
    "en": "The program %s could not be started: %s",
    "de": "Das Programm %s konnte nicht gestartet werden: %s",
}


def find_program():
    """The add-in's program and the places it was looked for: the configured paths (the
    environment's, then the installation's), then the search path. None when it is nowhere."""
    configured = []
    if os.environ.get("QUORVANE_WRITER_ADDIN"):
        configured.append(os.environ["QUORVANE_WRITER_ADDIN"])
    try:
        import quorvane_writer_config
        configured.append(quorvane_writer_config.PROGRAM)
    except ImportError:
        pass
    for path in configured:
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path, configured
    return shutil.which(PROGRAM_NAME), configured


def ui_language(ctx):
    """The language of Writer's user interface ("en", "de", ...)."""
    try:
        provider = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.configuration.ConfigurationProvider", ctx)
        access = provider.createInstanceWithArguments(
            "com.sun.star.configuration.ConfigurationAccess", (_pv("nodepath", "/org.openoffice.Setup/L10N"),))
        return (access.getByName("ooLocale") or "en").split("-")[0].lower()
    except Exception:
        return "en"


def localized(ctx, texts):
    return texts.get(ui_language(ctx), texts["en"])


def tell_user(ctx, frame, text):
    """A message box in Writer; the text also goes to Writer's error output and, for end-to-end
    tests (QUORVANE_TEST_BOXES names a folder), to <folder>/writer-shown."""
    print("%s: %s" % (CAPTION, text), file=sys.stderr, flush=True)
    boxes = os.environ.get("QUORVANE_TEST_BOXES")
    if boxes and os.path.isdir(boxes):
        with open(os.path.join(boxes, "writer-shown"), "a", encoding="utf-8") as shown:
            shown.write("%s: %s\n" % (CAPTION, text))
    try:
        from com.sun.star.awt.MessageBoxType import ERRORBOX
        toolkit = ctx.ServiceManager.createInstanceWithContext("com.sun.star.awt.Toolkit", ctx)
        parent = frame.getContainerWindow() if frame is not None else None
        box = toolkit.createMessageBox(parent, ERRORBOX, 1, CAPTION, text)  # 1: an OK button
        box.execute()
        box.dispose()
    except Exception as error:
        print("%s: no message box: %s" % (CAPTION, error), file=sys.stderr, flush=True)


def missing_program_text(ctx, looked):
    places = " / ".join(looked) if looked else PROGRAM_NAME
    return localized(ctx, MISSING_PROGRAM) % (PROGRAM_NAME, places)


class _RemoveOnExit:
    """Removes the command's private folder when Writer ends while the command runs: the
    command's thread is not carried to its end then."""

    def __init__(self, ctx, folder):
        self.desktop = None
        self.listener = None
        try:
            import unohelper
            from com.sun.star.frame import XTerminateListener

            class Listener(unohelper.Base, XTerminateListener):
                def queryTermination(self, event):
                    pass

                def notifyTermination(self, event):
                    shutil.rmtree(folder, ignore_errors=True)

                def disposing(self, event):
                    pass

            self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
            self.listener = Listener()
            self.desktop.addTerminateListener(self.listener)
        except Exception:
            self.desktop = None

    def close(self):
        if self.desktop is not None:
            try:
                self.desktop.removeTerminateListener(self.listener)
            except Exception:
                pass


def run_command(ctx, document, program, arguments, on_failure=None):
    """Starts the add-in's program for one command and serves its calls until it ends; returns
    its exit status (127 when it cannot start)."""
    folder = private_folder()
    on_exit = _RemoveOnExit(ctx, folder)
    try:
        server, path = listen(folder)
        try:
            try:
                process = subprocess.Popen([program, "--bridge", path] + list(arguments))
            except OSError as error:
                if on_failure:
                    on_failure(localized(ctx, NOT_STARTED) % (program, error))
                return 127
            bridge = WriterDocumentBridge(ctx, document, folder)
            alive = lambda: process.poll() is None
            conn = accept_own_peer(server, time.monotonic() + CONNECT_TIMEOUT_S, alive)
            # One client at a time: a second connection is refused at once.
            server.close()
            if conn is not None:
                serve(conn, bridge, alive)
            return process.wait()
        finally:
            server.close()
    finally:
        on_exit.close()
        shutil.rmtree(folder, ignore_errors=True)


def run_command_in_background(ctx, document, arguments, frame=None):
    """For Writer's user interface: the command runs beside it, so Writer stays usable while the
    add-in's window is open. Without the add-in's program the user is told so in Writer."""
    program, looked = find_program()
    if program is None:
        tell_user(ctx, frame, missing_program_text(ctx, looked))
        return None
    worker = threading.Thread(target=run_command, daemon=True,
                              args=(ctx, document, program, arguments, lambda text: tell_user(ctx, None, text)))
    worker.start()
    return worker


# -- outside Writer -------------------------------------------------------------------------
def connect(pipe_name, timeout_s):
    import uno
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + timeout_s
    while True:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe_name)
        except Exception:
            if time.monotonic() > deadline:
                raise BridgeError("Writer does not answer on pipe %s" % pipe_name)
            time.sleep(0.3)


def main(argv):
    import argparse
    parser = argparse.ArgumentParser(description="Serves the fax add-in's calls on a Writer document.")
    parser.add_argument("--uno", required=True, help="name of the UNO pipe Writer accepts on")
    parser.add_argument("--document", required=True, help="the document to open (hidden)")
    parser.add_argument("--socket", help="serve one connection on this socket path")
    parser.add_argument("--connect-timeout", type=float, default=5.0)
    parser.add_argument("--run", nargs=argparse.REMAINDER, help="program and arguments to start")
    options = parser.parse_args(argv)
    if not options.socket and not options.run:
        parser.error("--socket or --run is needed")
    share_turn_with(options.uno)
    try:
        ctx = connect(options.uno, options.connect_timeout)
    except BridgeError as error:
        print("quorvane-writer-bridge: %s" % error, file=sys.stderr)
        return 3
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    document = desktop.loadComponentFromURL(_file_url(os.path.abspath(options.document)), "_blank", 0,
                                            (_pv("Hidden", True),))
    if document is None:
        print("quorvane-writer-bridge: cannot open %s" % options.document, file=sys.stderr)
        return 3
    try:
        if options.run:
            return run_command(ctx, document, options.run[0], options.run[1:])
        folder = private_folder()
        try:
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.bind(options.socket)
            server.listen(1)
            print("listening", flush=True)
            conn = accept_own_peer(server, time.monotonic() + CONNECT_TIMEOUT_S)
            server.close()
            if conn is not None:
                serve(conn, WriterDocumentBridge(ctx, document, folder))
            server.close()
            os.unlink(options.socket)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        return 0
    finally:
        try:
            document.close(True)
        except Exception:
            pass


if __name__ == "__main__":
    code = main(sys.argv[1:])
    sys.stdout.flush()
    sys.stderr.flush()
    # Without the interpreter's clean-up: it releases the UNO objects still held (the merge
    # service) while the bridge's threads to Writer still run, which has ended the process with a
    # double free after a run whose program was stopped mid-merge.
    os._exit(code if code is not None else 0)
