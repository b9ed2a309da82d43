"""com.apple.afc: the Apple File Conduit over the media area, and the AFC session that
house_arrest and other AFC services (crash reports) run over their own roots.

Every packet starts with a 40-byte little-endian header: the magic "CFA6LPAA", the entire length,
the length of header plus header data ("this length"), the packet number and the operation. The
header data holds the operation's arguments (paths NUL-terminated, handles and sizes as 64-bit
numbers); a write's bytes follow as the payload. Replies carry the request's packet number: a
status (operation 1, one 64-bit afc_error_t), data (operation 2), a file handle (operation 14) or
a position (operation 19).

Failures are scripted under "errors" with keys "afc.<Operation>" or "afc.<Operation>.<path>"
(the path of the request, or of the file a handle belongs to), operations named as in OPS below:
  "afc.FileWrite": {"error": "NoSpaceLeft", "times": 1}
  "afc.GetFileInfo./DCIM": 8
  "afc.ReadDir./x": {"value": [".", "..", "a/b"]}      a replaced answer (names, info pairs, bytes)
  "afc.FileRead": {"delay": 0.2}                       the answer comes late
An error is an afc_error_t number or its name without the prefix, in either spelling
("OBJECT_NOT_FOUND", "ObjectNotFound"). "close" ends the connection instead of answering; "raw"
sends its bytes in place of the reply.
"""

import itertools
import re
import struct
import threading
import time

import filetree
import framing
from services import Service, control, service

MAGIC = b"CFA6LPAA"
HEADER = struct.Struct("<8sQQQQ")
# Far above the largest request the program makes (a 25 MiB write).
MAX_PACKET = 128 * 1024 * 1024
MAX_READ = 64 * 1024 * 1024

OP_STATUS, OP_DATA, OP_FILE_OPEN_RES, OP_FILE_TELL_RES = 0x01, 0x02, 0x0E, 0x13

OPS = {
    0x03: "ReadDir", 0x07: "Truncate", 0x08: "RemovePath", 0x09: "MakeDir", 0x0A: "GetFileInfo",
    0x0B: "GetDeviceInfo", 0x0D: "FileOpen", 0x0F: "FileRead", 0x10: "FileWrite", 0x11: "FileSeek",
    0x12: "FileTell", 0x14: "FileClose", 0x15: "FileSetSize", 0x16: "GetConnectionInfo",
    0x17: "SetConnectionOptions", 0x18: "RenamePath", 0x1B: "FileLock", 0x1C: "MakeLink",
    0x1E: "SetFileModTime", 0x22: "RemovePathAndContents",
}

ERRORS = {
    "SUCCESS": 0, "UNKNOWN_ERROR": 1, "OP_HEADER_INVALID": 2, "NO_RESOURCES": 3, "READ_ERROR": 4,
    "WRITE_ERROR": 5, "UNKNOWN_PACKET_TYPE": 6, "INVALID_ARG": 7, "OBJECT_NOT_FOUND": 8,
    "OBJECT_IS_DIR": 9, "PERM_DENIED": 10, "SERVICE_NOT_CONNECTED": 11, "OP_TIMEOUT": 12,
    "TOO_MUCH_DATA": 13, "END_OF_DATA": 14, "OP_NOT_SUPPORTED": 15, "OBJECT_EXISTS": 16,
    "OBJECT_BUSY": 17, "NO_SPACE_LEFT": 18, "OP_WOULD_BLOCK": 19, "IO_ERROR": 20,
    "OP_INTERRUPTED": 21, "OP_IN_PROGRESS": 22, "INTERNAL_ERROR": 23, "MUX_ERROR": 30,
    "NO_MEM": 31, "NOT_ENOUGH_DATA": 32, "DIR_NOT_EMPTY": 33,
}
E = type("E", (), ERRORS)

# afc_file_open modes: (may read, may write, creates, truncates, appends)
MODES = {1: (True, False, False, False, False), 2: (True, True, True, False, False),
         3: (False, True, True, True, False), 4: (True, True, True, True, False),
         5: (False, True, True, False, True), 6: (True, True, True, False, True)}

LOCK_SHARED, LOCK_EXCLUSIVE, LOCK_UNLOCK = 1, 2, 8


def error_code(value):
    if isinstance(value, bool):
        return E.UNKNOWN_ERROR
    if isinstance(value, int):
        return value
    text = str(value)
    if text.isdigit():
        return int(text)
    name = re.sub(r"(?<=[a-z])(?=[A-Z])", "_", text).upper()
    return ERRORS.get(name, E.UNKNOWN_ERROR)


def printable(value):
    """A text argument as the log can hold it: bytes that are not UTF-8 become U+FFFD."""
    if isinstance(value, str):
        return value.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
    return value


class Failure(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


class Reply:
    """What one request is answered with."""

    def __init__(self, operation, data=b""):
        self.operation = operation
        self.data = data


def status(code=0):
    return Reply(OP_STATUS, struct.pack("<Q", code))


class Handle:
    def __init__(self, number, node, path, mode):
        self.number = number
        self.node = node
        self.path = path
        self.mode = mode
        self.position = 0


# Every open handle of every session, for the control socket's "afc_handles".
_sessions = set()
_sessions_lock = threading.Lock()
_session_ids = itertools.count(1)


def open_handles(device):
    with _sessions_lock:
        sessions = [s for s in _sessions if s.device is device]
    result = []
    for session in sessions:
        for handle in list(session.handles.values()):
            result.append({"root": session.root_label, "path": handle.path, "mode": handle.mode})
    return result


class AfcSession:
    """AFC requests over one connection, on one tree. documents_only limits the client to the
    tree's "Documents" folder (house_arrest's VendDocuments); requests are logged under
    log_name."""

    def __init__(self, service_object, tree, root_label, documents_only=False, log_name="afc"):
        self.service = service_object
        self.device = service_object.device
        self.sock = service_object.sock
        self.tree = tree
        self.root_label = root_label
        self.documents_only = documents_only
        self.handles = {}
        self.next_handle = itertools.count(1)
        self.id = next(_session_ids)
        self.locks = filetree.lock_table(self.device)
        self.log_name = log_name

    def log(self, request, body):
        # AFC over house_arrest logs as "afc" too, whichever service started it.
        self.device.log(self.log_name, request, body)

    # ---- the connection ----
    def serve(self):
        with _sessions_lock:
            _sessions.add(self)
        try:
            while True:
                try:
                    number, operation, data, payload = self.read_packet()
                except framing.ConnectionClosed:
                    return
                if not self.answer(number, operation, data, payload):
                    return
        finally:
            with _sessions_lock:
                _sessions.discard(self)
            for handle in list(self.handles.values()):
                self.release_locks(handle)
            self.handles.clear()

    def read_packet(self):
        magic, entire, this, number, operation = HEADER.unpack(framing.recv_exact(self.sock, HEADER.size))
        if magic != MAGIC or this < HEADER.size or entire < this or entire > MAX_PACKET:
            raise framing.ConnectionClosed("bad AFC header")
        data = framing.recv_exact(self.sock, this - HEADER.size) if this > HEADER.size else b""
        payload = framing.recv_exact(self.sock, entire - this) if entire > this else b""
        return number, operation, data, payload

    def send(self, number, reply):
        header = HEADER.pack(MAGIC, HEADER.size + len(reply.data), HEADER.size, number, reply.operation)
        framing.send_all(self.sock, header + reply.data)

    # ---- one request ----
    def answer(self, number, operation, data, payload):
        name = OPS.get(operation, "Op%d" % operation)
        try:
            args = self.parse(operation, data)
        except (struct.error, ValueError):
            self.log(name, {"root": self.root_label, "damaged": True})
            self.send(number, status(E.OP_HEADER_INVALID))
            return True
        subject = args.get("path")
        if subject is None and "handle" in args:
            handle = self.handles.get(args["handle"])
            subject = handle.path if handle else None
        body = {"root": self.root_label}
        body.update({k: printable(v) for k, v in args.items()})
        if operation == 0x10:
            body["size"] = len(payload)
        self.log(name, body)

        injection = None
        if subject is not None:
            injection = self.device.take("afc.%s.%s" % (name, subject))
        if injection is None:
            injection = self.device.take("afc." + name)
        if injection:
            if injection.get("delay"):
                time.sleep(float(injection["delay"]))
            if injection.get("close"):
                return False
            if "raw" in injection:
                framing.send_all(self.sock, bytes(injection["raw"]))
                return True
            if "error" in injection:
                self.send(number, status(error_code(injection["error"])))
                return True

        handler = getattr(self, "op_" + name, None)
        if handler is None:
            self.send(number, status(E.OP_NOT_SUPPORTED))
            return True
        try:
            with self.tree.lock:
                reply = handler(args, payload, injection.get("value") if injection else None)
        except Failure as failure:
            reply = status(failure.code)
        self.send(number, reply)
        if getattr(reply, "pull_cable", False) and self.device.pull_cable:
            self.device.pull_cable()
            return False
        return True

    @staticmethod
    def text(data):
        end = data.find(b"\0")
        return (data if end < 0 else data[:end]).decode("utf-8", "surrogateescape")

    def parse(self, operation, data):
        u64 = lambda offset: struct.unpack_from("<Q", data, offset)[0]
        if operation in (0x03, 0x08, 0x09, 0x0A, 0x22):
            return {"path": self.text(data)}
        if operation == 0x18:
            first = data.split(b"\0")
            if len(first) < 2:
                raise ValueError("rename needs two paths")
            return {"path": first[0].decode("utf-8", "surrogateescape"),
                    "to": first[1].decode("utf-8", "surrogateescape")}
        if operation == 0x0D:
            return {"mode": u64(0), "path": self.text(data[8:])}
        if operation in (0x07, 0x1E):
            return {"value": u64(0), "path": self.text(data[8:])}
        if operation == 0x0F:
            return {"handle": u64(0), "length": u64(8)}
        if operation in (0x10, 0x12, 0x14):
            return {"handle": u64(0)}
        if operation == 0x11:
            return {"handle": u64(0), "whence": u64(8), "offset": struct.unpack_from("<q", data, 16)[0]}
        if operation == 0x15:
            return {"handle": u64(0), "length": u64(8)}
        if operation == 0x1B:
            return {"handle": u64(0), "lock": u64(8)}
        if operation == 0x1C:
            parts = data[8:].split(b"\0")
            return {"kind": u64(0), "target": parts[0].decode("utf-8", "surrogateescape"),
                    "path": parts[1].decode("utf-8", "surrogateescape") if len(parts) > 1 else ""}
        return {}

    # ---- the documents-only view ----
    def check(self, path, write=False):
        """Refuses paths outside the Documents folder of a documents-only session."""
        if not self.documents_only:
            return
        parts = self.tree.parts(path)
        if not parts:
            if write:
                raise Failure(E.PERM_DENIED)
            return
        if parts[0] != "Documents":
            raise Failure(E.PERM_DENIED if write else E.OBJECT_NOT_FOUND)

    def entry(self, path):
        self.check(path)
        node = self.tree.find(path)
        if node is None:
            raise Failure(E.OBJECT_NOT_FOUND)
        return node

    def folder_of(self, path):
        self.check(path, write=True)
        folder, name = self.tree.parent_of(path)
        if not name:
            raise Failure(E.PERM_DENIED)
        folder = self.tree.resolve(folder) if folder else None
        if folder is None:
            raise Failure(E.OBJECT_NOT_FOUND)
        if folder.kind != "dir":
            raise Failure(E.OBJECT_NOT_FOUND)
        return folder, name

    @staticmethod
    def strings(values):
        return b"".join(value.encode("utf-8", "surrogateescape") + b"\0" for value in values)

    # ---- operations ----
    def op_ReadDir(self, args, payload, value):
        if value is not None:
            return Reply(OP_DATA, self.strings([str(v) for v in value]))
        node = self.tree.resolve(self.entry(args["path"]))
        if node is None:
            raise Failure(E.OBJECT_NOT_FOUND)
        if node.kind != "dir":
            raise Failure(E.OBJECT_NOT_FOUND)
        names = list(node.children)
        if self.documents_only and not self.tree.parts(args["path"]):
            names = [name for name in names if name == "Documents"]
        return Reply(OP_DATA, self.strings([".", ".."] + names))

    def op_GetFileInfo(self, args, payload, value):
        if value is not None:
            pairs = value.items() if isinstance(value, dict) else value
            flat = []
            for pair in pairs:
                if isinstance(pair, (list, tuple)):
                    flat.extend(str(v) for v in pair)
                else:
                    flat.append(str(pair))
            return Reply(OP_DATA, self.strings(flat))
        node = self.entry(args["path"])
        kind = {"file": "S_IFREG", "dir": "S_IFDIR", "link": "S_IFLNK"}[node.kind]
        if node.kind == "file":
            size, links = len(node.data), 1
        elif node.kind == "dir":
            # Folders report a size that grows with their entries, as on the device.
            size = 64 + 32 * len(node.children)
            links = 2 + sum(1 for child in node.children.values() if child.kind == "dir")
        else:
            size, links = len(node.target), 1
        info = [("st_size", size), ("st_blocks", (size + 511) // 512), ("st_nlink", links),
                ("st_ifmt", kind), ("st_mtime", node.mtime), ("st_birthtime", node.birth)]
        if node.kind == "link":
            info.append(("LinkTarget", node.target))
        return Reply(OP_DATA, self.strings([str(v) for pair in info for v in pair]))

    def op_GetDeviceInfo(self, args, payload, value):
        model = str(self.device.values.get("ProductType", "iPhone"))
        info = value if isinstance(value, dict) else {"Model": model, "FSTotalBytes": 128000000000,
                                                      "FSFreeBytes": 64000000000, "FSBlockSize": 4096}
        return Reply(OP_DATA, self.strings([str(v) for pair in info.items() for v in pair]))

    def op_GetConnectionInfo(self, args, payload, value):
        return status()

    def op_SetConnectionOptions(self, args, payload, value):
        return status()

    def op_MakeDir(self, args, payload, value):
        folder, name = self.folder_of(args["path"])
        if name in folder.children:
            raise Failure(E.OBJECT_EXISTS)
        folder.children[name] = filetree.Node("dir")
        folder.mtime = filetree.now_ns()
        return status()

    def op_RemovePath(self, args, payload, value):
        folder, name = self.folder_of(args["path"])
        node = folder.children.get(name)
        if node is None:
            raise Failure(E.OBJECT_NOT_FOUND)
        if node.kind == "dir" and node.children:
            # Devices answer a folder that is not empty with an unknown error.
            raise Failure(E.UNKNOWN_ERROR)
        del folder.children[name]
        folder.mtime = filetree.now_ns()
        return status()

    def op_RemovePathAndContents(self, args, payload, value):
        folder, name = self.folder_of(args["path"])
        if folder.children.pop(name, None) is None:
            raise Failure(E.OBJECT_NOT_FOUND)
        return status()

    def op_RenamePath(self, args, payload, value):
        source_folder, source_name = self.folder_of(args["path"])
        node = source_folder.children.get(source_name)
        if node is None:
            raise Failure(E.OBJECT_NOT_FOUND)
        target_folder, target_name = self.folder_of(args["to"])
        # A folder can't move into itself or below itself.
        source_parts = self.tree.parts(args["path"])
        if self.tree.parts(args["to"])[:len(source_parts)] == source_parts and node.kind == "dir":
            raise Failure(E.INVALID_ARG)
        existing = target_folder.children.get(target_name)
        if existing is node:
            return status()
        if existing is not None:
            if existing.kind == "dir" and node.kind != "dir":
                raise Failure(E.OBJECT_IS_DIR)
            if existing.kind == "dir" and existing.children:
                raise Failure(E.DIR_NOT_EMPTY)
            if existing.kind != "dir" and node.kind == "dir":
                raise Failure(E.OBJECT_EXISTS)
        del source_folder.children[source_name]
        target_folder.children[target_name] = node
        return status()

    def op_FileOpen(self, args, payload, value):
        mode = MODES.get(args["mode"])
        if mode is None:
            raise Failure(E.INVALID_ARG)
        reads, writes, creates, truncates, appends = mode
        self.check(args["path"], write=writes)
        node = self.tree.resolve(self.tree.find(args["path"]))
        if node is None:
            if not creates:
                raise Failure(E.OBJECT_NOT_FOUND)
            folder, name = self.folder_of(args["path"])
            existing = folder.children.get(name)
            if existing is not None:  # a dangling link
                raise Failure(E.OBJECT_NOT_FOUND)
            node = folder.children[name] = filetree.Node("file")
        if node.kind == "dir":
            raise Failure(E.OBJECT_IS_DIR)
        if truncates:
            del node.data[:]
            node.mtime = filetree.now_ns()
        number = next(self.next_handle)
        handle = Handle(number, node, "/" + "/".join(self.tree.parts(args["path"])), args["mode"])
        if appends:
            handle.position = len(node.data)
        self.handles[number] = handle
        return Reply(OP_FILE_OPEN_RES, struct.pack("<Q", number))

    def handle(self, args):
        handle = self.handles.get(args["handle"])
        if handle is None:
            raise Failure(E.INVALID_ARG)
        return handle

    def op_FileRead(self, args, payload, value):
        handle = self.handle(args)
        if not MODES[handle.mode][0]:
            raise Failure(E.PERM_DENIED)
        if value is not None:
            return Reply(OP_DATA, value.encode("utf-8") if isinstance(value, str) else bytes(value))
        length = min(args["length"], MAX_READ)
        data = bytes(handle.node.data[handle.position:handle.position + length])
        stop = handle.node.unplug_at
        unplug = stop is not None and handle.position + len(data) > stop
        if unplug:
            data = data[:max(0, stop - handle.position)]
        handle.position += len(data)
        reply = Reply(OP_DATA, data)
        # The bytes before the offset still reach the host; then the cable goes.
        reply.pull_cable = unplug
        return reply

    def op_FileWrite(self, args, payload, value):
        handle = self.handle(args)
        reads, writes, creates, truncates, appends = MODES[handle.mode]
        if not writes:
            raise Failure(E.PERM_DENIED)
        node = handle.node
        if appends:
            handle.position = len(node.data)
        end = handle.position + len(payload)
        if handle.position > len(node.data):
            node.data.extend(b"\0" * (handle.position - len(node.data)))
        node.data[handle.position:end] = payload
        handle.position = end
        node.mtime = filetree.now_ns()
        return status()

    def op_FileSeek(self, args, payload, value):
        handle = self.handle(args)
        base = {0: 0, 1: handle.position, 2: len(handle.node.data)}.get(args["whence"])
        if base is None or base + args["offset"] < 0:
            raise Failure(E.INVALID_ARG)
        handle.position = base + args["offset"]
        return status()

    def op_FileTell(self, args, payload, value):
        handle = self.handle(args)
        return Reply(OP_FILE_TELL_RES, struct.pack("<Q", handle.position))

    def op_FileSetSize(self, args, payload, value):
        handle = self.handle(args)
        if not MODES[handle.mode][1]:
            raise Failure(E.PERM_DENIED)
        self.resize(handle.node, args["length"])
        return status()

    def op_Truncate(self, args, payload, value):
        node = self.tree.resolve(self.entry(args["path"]))
        self.check(args["path"], write=True)
        if node is None or node.kind == "dir":
            raise Failure(E.OBJECT_IS_DIR if node else E.OBJECT_NOT_FOUND)
        self.resize(node, args["value"])
        return status()

    @staticmethod
    def resize(node, length):
        if length > MAX_PACKET:
            raise Failure(E.NO_SPACE_LEFT)
        if length < len(node.data):
            del node.data[length:]
        else:
            node.data.extend(b"\0" * (length - len(node.data)))
        node.mtime = filetree.now_ns()

    def op_FileClose(self, args, payload, value):
        handle = self.handle(args)
        self.release_locks(handle)
        del self.handles[handle.number]
        return status()

    def op_FileLock(self, args, payload, value):
        handle = self.handle(args)
        operation = args["lock"]
        key = (self.id, handle.number)
        node_key = id(handle.node)
        with self.locks.lock:
            holders = self.locks.holders.setdefault(node_key, {})
            if operation & LOCK_UNLOCK:
                holders.pop(key, None)
                return status()
            wanted = "exclusive" if operation & LOCK_EXCLUSIVE else "shared" if operation & LOCK_SHARED else None
            if wanted is None:
                raise Failure(E.INVALID_ARG)
            others = [kind for holder, kind in holders.items() if holder != key]
            if handle.node.held_lock:
                others.append(handle.node.held_lock)
            # Locks never wait here: a conflicting lock is refused at once, as a device refuses a
            # non-blocking one.
            if wanted == "exclusive" and others or "exclusive" in others:
                raise Failure(E.OP_WOULD_BLOCK)
            holders[key] = wanted
        return status()

    def release_locks(self, handle):
        with self.locks.lock:
            holders = self.locks.holders.get(id(handle.node))
            if holders:
                holders.pop((self.id, handle.number), None)
                if not holders:
                    del self.locks.holders[id(handle.node)]

    def op_MakeLink(self, args, payload, value):
        folder, name = self.folder_of(args["path"])
        if name in folder.children:
            raise Failure(E.OBJECT_EXISTS)
        if args["kind"] == 2:
            node = filetree.Node("link")
            node.target = args["target"]
        else:
            target = self.tree.resolve(self.entry(args["target"]))
            if target is None or target.kind == "dir":
                raise Failure(E.INVALID_ARG)
            node = target
        folder.children[name] = node
        return status()

    def op_SetFileModTime(self, args, payload, value):
        node = self.entry(args["path"])
        self.check(args["path"], write=True)
        node.mtime = args["value"]
        return status()


@service("com.apple.afc")
class Afc(Service):
    """The media area. Another AFC service derives from it with its own @service, log_name and
    root_name."""

    log_name = "afc"
    root_name = "media"

    def run(self):
        AfcSession(self, filetree.tree(self.device, self.root_name), self.root_name,
                   log_name=self.log_name).serve()


# ---- control commands: what the tests read and write on a device's trees ----
# Each answers its fields as JSON and, for hosts without a JSON reader, the same fields as a
# base64 XML plist under "plist" (file bytes as data there).

def _device(simulator, command):
    device = simulator.usbmux.find(command.get("udid"))
    if device is None:
        raise ValueError("device %s is not plugged in" % command.get("udid"))
    return device


def _tree(simulator, command):
    device = _device(simulator, command)
    name = str(command.get("root", "media"))
    tree = filetree.tree(device, name)
    if tree is None:
        raise ValueError("the device has no root %s" % name)
    return tree


def _with_plist(fields):
    import base64
    import plistlib

    def plain(value):
        if isinstance(value, dict):
            return {key: plain(item) for key, item in value.items() if item is not None}
        if isinstance(value, list):
            return [plain(item) for item in value]
        return value

    reply = {key: value for key, value in fields.items() if not isinstance(value, (bytes, bytearray))}
    if "data" in fields:
        reply["data"] = base64.b64encode(bytes(fields["data"])).decode("ascii")
    reply["plist"] = base64.b64encode(plistlib.dumps(plain(fields), fmt=plistlib.FMT_XML)).decode("ascii")
    return reply


@control("afc_read")
def control_read(simulator, command):
    """{"udid", "root", "path", "data": true}: the entry's type, size, digest (and bytes)."""
    tree = _tree(simulator, command)
    with tree.lock:
        node = tree.find(str(command.get("path", "/")))
        if node is None:
            return _with_plist({"exists": False})
        fields = dict(filetree.describe(node), exists=True)
        if node.kind == "dir":
            fields["names"] = list(node.children)
        if node.kind == "file" and command.get("data", True):
            fields["data"] = bytes(node.data)
    return _with_plist(fields)


@control("afc_write")
def control_write(simulator, command):
    """{"udid", "root", "path", "entry"}: puts an entry (as in a script's "afc" trees)."""
    tree = _tree(simulator, command)
    tree.add(str(command["path"]), command.get("entry", ""))
    return {}


@control("afc_remove")
def control_remove(simulator, command):
    tree = _tree(simulator, command)
    with tree.lock:
        folder, name = tree.parent_of(str(command["path"]))
        if folder is None or folder.children.pop(name, None) is None:
            raise ValueError("no entry %s" % command["path"])
    return {}


@control("afc_list")
def control_list(simulator, command):
    """Every entry of a root, folders before their contents."""
    tree = _tree(simulator, command)
    return _with_plist({"entries": [dict(filetree.describe(node), path=path) for path, node in tree.walk()]})


@control("afc_handles")
def control_handles(simulator, command):
    """The files the device has open for the host, on every AFC connection."""
    return _with_plist({"handles": open_handles(_device(simulator, command))})
