"""The in-memory file trees of a simulated device, one per AFC root.

Roots are named:
  "media"                 the media area (com.apple.afc)
  "crashreports"          the crash logs (com.apple.crashreportcopymobile), or any other name an
                          AFC service of the simulator serves
  "container:<bundle id>" an app's container (house_arrest); its shared documents are the
                          container's "Documents" folder, seen through a view (see DocumentsView)

A device script fills them under "afc":
  "afc": {
    "media": {"/DCIM/100APPLE/IMG_0001.JPG": {"$data": "..."}, "/Downloads/": {}},
    "crashreports": {"/Panic.ips": "text"},
    "containers": {"com.example.notes": {"/Documents/a.txt": "hello", "/Library/": {}}}
  }
Each tree maps a path to an entry. A path ending in "/" (or an entry {"dir": true}) is a folder;
missing parent folders are made. An entry is a text (a file of its UTF-8 bytes), a {"$data"} value,
or an object with any of
  "data" (a $data value or a text), "size" (a file of that many bytes of a fixed pattern; in
  "crashreports" the text of a crash report of that name, see crashreports.py),
  "link" (a symbolic link to that path), "dir" (true: a folder), "mtime" (seconds since 1970),
  "lock" ("shared" or "exclusive": something on the device holds that lock on the file),
  "unplug_at" (a read of the file past that many bytes pulls the cable: the device is unplugged
  once the bytes before it were sent).
An app without a scripted container gets an empty one with the usual folders.

The trees live as long as the device is plugged in; every connection to the device sees the same
trees, so what one connection writes the next one reads.
"""

import base64
import hashlib
import threading
import time
import weakref

import crashreports
from values import from_json

DEFAULT_CONTAINER = ["/Documents/", "/Library/", "/Library/Caches/", "/Library/Preferences/", "/tmp/"]

_trees = weakref.WeakKeyDictionary()
_trees_lock = threading.Lock()


def pattern_bytes(size):
    """size bytes of a pattern that shows shifted or lost blocks (not one repeated byte)."""
    block = bytes((i * 7 + (i >> 8) * 13) & 0xFF for i in range(65536))
    whole, rest = divmod(int(size), len(block))
    return block * whole + block[:rest]


def now_ns():
    return time.time_ns()


class Node:
    def __init__(self, kind, mtime=None):
        self.kind = kind  # "file", "dir" or "link"
        self.mtime = mtime if mtime is not None else now_ns()
        self.birth = self.mtime
        self.data = bytearray()
        self.children = {}  # dir: name -> Node, in insertion order
        self.target = ""    # link
        self.held_lock = None  # "shared" / "exclusive" held by the device itself
        self.unplug_at = None  # file: the device goes when a read passes this offset


class FileTree:
    """One root: folders, files and links below "/". Every method takes the tree's lock; paths
    are the client's bytes decoded as UTF-8 (with surrogates for other bytes)."""

    def __init__(self, name):
        self.name = name
        self.root = Node("dir")
        self.lock = threading.RLock()

    # ---- paths ----
    @staticmethod
    def parts(path):
        """The components of a path; ".." goes up (never above the root), "." and "" are skipped."""
        result = []
        for part in path.split("/"):
            if part in ("", "."):
                continue
            if part == "..":
                if result:
                    result.pop()
                continue
            result.append(part)
        return result

    def find(self, path):
        """The entry at path (a link itself, not its target), or None. Links on the way are
        followed, at most eight deep."""
        node = self.root
        for part in self.parts(path):
            node = self.resolve(node)
            if node is None or node.kind != "dir":
                return None
            node = node.children.get(part)
            if node is None:
                return None
        return node

    def resolve(self, node, depth=0):
        """A link's final target (None when it dangles or loops); any other entry itself."""
        while node is not None and node.kind == "link":
            if depth >= 8:
                return None
            # A link's target is looked up without following further links on its way.
            node = self._find_plain(node.target)
            depth += 1
        return node

    def _find_plain(self, path):
        node = self.root
        for part in self.parts(path):
            if node is None or node.kind != "dir":
                return None
            node = node.children.get(part)
        return node

    def parent_of(self, path):
        """(folder node, name) of a path's last component; (None, name) without the folder."""
        parts = self.parts(path)
        if not parts:
            return None, ""
        folder = self.find("/" + "/".join(parts[:-1]))
        if folder is None or folder.kind != "dir":
            return None, parts[-1]
        return folder, parts[-1]

    # ---- building from a script ----
    def add(self, path, entry):
        with self.lock:
            is_dir = path.endswith("/") or (isinstance(entry, dict) and entry.get("dir"))
            parts = self.parts(path)
            node = self.root
            for part in parts[:-1] if parts else []:
                child = node.children.get(part)
                if child is None:
                    child = node.children[part] = Node("dir")
                node = child
            if not parts:
                return
            name = parts[-1]
            if is_dir:
                made = node.children.get(name) or Node("dir")
            elif isinstance(entry, dict) and "link" in entry:
                made = Node("link")
                made.target = str(entry["link"])
            else:
                made = Node("file")
                made.data = bytearray(file_bytes(entry))
            if isinstance(entry, dict):
                if "mtime" in entry:
                    made.mtime = made.birth = int(float(entry["mtime"]) * 1_000_000_000)
                if entry.get("lock") in ("shared", "exclusive"):
                    made.held_lock = entry["lock"]
                if "unplug_at" in entry:
                    made.unplug_at = int(entry["unplug_at"])
            node.children[name] = made

    # ---- listings for the control socket ----
    def walk(self):
        """(path, node) of every entry, folders before their contents (however deep they nest)."""
        with self.lock:
            result = []
            # A stack of the folders on the way down, not a call per folder.
            stack = [("", iter(self.root.children.items()))]
            while stack:
                prefix, entries = stack[-1]
                entry = next(entries, None)
                if entry is None:
                    stack.pop()
                    continue
                name, child = entry
                path = prefix + "/" + name
                result.append((path, child))
                if child.kind == "dir":
                    stack.append((path, iter(child.children.items())))
            return result


def file_bytes(entry):
    if isinstance(entry, str):
        return entry.encode("utf-8")
    if isinstance(entry, (bytes, bytearray)):
        return bytes(entry)
    if isinstance(entry, dict):
        if "$data" in entry:
            return from_json(entry)
        if "data" in entry:
            value = from_json(entry["data"])
            return value.encode("utf-8") if isinstance(value, str) else bytes(value)
        if "size" in entry:
            return pattern_bytes(entry["size"])
        value = from_json(entry)
        if isinstance(value, (bytes, bytearray)):
            return bytes(value)
        if isinstance(value, str):
            return value.encode("utf-8")
    return b""


def describe(node):
    """What the control socket tells about one entry."""
    info = {"type": node.kind, "mtime": node.mtime}
    if node.kind == "file":
        info["size"] = len(node.data)
        info["sha256"] = hashlib.sha256(bytes(node.data)).hexdigest()
    elif node.kind == "link":
        info["target"] = node.target
    return info


def _scripted(device):
    script = device.script.get("afc", {})
    return script if isinstance(script, dict) else {}


def _app_ids(device):
    return {app.get("CFBundleIdentifier") for app in device.apps if isinstance(app, dict)}


def tree(device, name):
    """The tree of root name on device, made from the script on first use; None for a container
    of an app the device does not have."""
    with _trees_lock:
        roots = _trees.setdefault(device, {})
        if name in roots:
            return roots[name]
        scripted = _scripted(device)
        if name.startswith("container:"):
            bundle = name[len("container:"):]
            containers = scripted.get("containers", {})
            if bundle not in containers and bundle not in _app_ids(device):
                return None
            entries = containers.get(bundle)
            if entries is None:
                entries = {path: {} for path in DEFAULT_CONTAINER}
        else:
            entries = scripted.get(name, {})
        made = FileTree(name)
        for path, entry in (entries or {}).items():
            if name == "crashreports" and isinstance(entry, dict) and "size" in entry and "data" not in entry:
                # A crash log given by size only holds a report's text, as on a device.
                entry = dict(entry, data={"$data": base64.b64encode(
                    crashreports.report_bytes(path, entry["size"], device)).decode("ascii")})
                del entry["size"]
            made.add(path, entry)
        roots[name] = made
        return made


def forget(device, name):
    """Drops a root (the container of an app that was removed)."""
    with _trees_lock:
        _trees.setdefault(device, {}).pop(name, None)
        device.script.setdefault("afc", {}).setdefault("containers", {}).pop(name[len("container:"):], None)


class LockTable:
    """The file locks of one device: every connection's handles share it, as on a device."""

    def __init__(self):
        self.lock = threading.Lock()
        self.holders = {}  # node id -> {handle key: "shared" | "exclusive"}


_locks = weakref.WeakKeyDictionary()


def lock_table(device):
    with _trees_lock:
        table = _locks.get(device)
        if table is None:
            table = _locks[device] = LockTable()
        return table
