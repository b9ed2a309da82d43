"""What a simulated device backs up, and the index files it writes for the computer.

The content is the device's own: the script's "backup" files (by domain), the media area (its
DCIM, PhotoData, Recordings ... go to CameraRollDomain and MediaDomain, as a device backs them
up) and each app's container (AppDomain-<bundle id>, without Library/Caches and tmp, which devices
leave out). It is read at every backup, so that what the host wrote over AFC is backed up next
time, and what changed since the last backup makes the next one incremental.

Layouts: up to iOS 9 Manifest.mbdb with the stored files flat under their names; from iOS 10
Manifest.db with the stored files in folders named by their first two hex digits.
"""

import base64
import datetime
import hashlib
import os
import plistlib
import sqlite3
import struct
import tempfile

import filetree
from values import from_json

# Where the media area's folders go in a backup.
MEDIA_DOMAINS = {"DCIM": "CameraRollDomain", "PhotoData": "CameraRollDomain"}
# App folders a device leaves out of its backups.
APP_SKIPPED = ("Library/Caches", "tmp")

FOLDER_MODE = 0o40755
FILE_MODE = 0o100644
LINK_MODE = 0o120755


def file_id(domain, path):
    """The stored name of a domain's path: the SHA-1 of "domain-path"."""
    return hashlib.sha1(("%s-%s" % (domain, path)).encode("utf-8")).hexdigest()


class Entry:
    """One item of a backup: a folder, a file or a link of a domain."""

    def __init__(self, domain, path, kind, data=b"", target=None, mtime=1700000000, protection=3):
        self.domain = domain
        self.path = path
        self.kind = kind
        self.data = bytes(data)
        self.target = target
        self.mtime = int(mtime)
        self.protection = protection
        self.digest = hashlib.sha1(self.data).digest() if kind == "file" else None

    @property
    def file_id(self):
        return file_id(self.domain, self.path)

    @property
    def mode(self):
        return {"dir": FOLDER_MODE, "file": FILE_MODE, "link": LINK_MODE}[self.kind]

    @property
    def inode(self):
        return int(self.file_id[:8], 16)

    def state(self):
        """What an incremental backup compares."""
        return (self.kind, self.digest, self.target, self.mtime, self.protection)


def uses_manifest_db(device):
    """Manifest.db from iOS 10 on."""
    version = str(device.values.get("ProductVersion", "16")).split(".")[0]
    return not version.isdigit() or int(version) >= 10


def _settings(device):
    config = device.script.get("backup")
    return config if isinstance(config, dict) else {}


def scripted_files(device):
    """The script's files by domain; kept on the device so that control commands can change them."""
    if not hasattr(device, "backup_files"):
        files = _settings(device).get("files")
        device.backup_files = from_json(files) if isinstance(files, dict) else default_files(device)
    return device.backup_files


def default_files(device):
    """A phone's settings when a script names no files of its own."""
    name = str(device.values.get("DeviceName", "iPhone"))
    springboard = plistlib.dumps({"SBShowBatteryPercentage": True, "SBIconState": {"buttonBar": ["com.apple.MobileSMS"]}},
                                 fmt=plistlib.FMT_BINARY)
    global_preferences = plistlib.dumps({"AppleLanguages": ["en-GB"], "AppleLocale": "en_GB"},
                                        fmt=plistlib.FMT_BINARY)
    wifi = plistlib.dumps({"List of known networks": [{"SSID_STR": "Home"}]}, fmt=plistlib.FMT_BINARY)
    return {
        "HomeDomain": {
            "Library/": {}, "Library/Preferences/": {},
            "Library/Preferences/com.apple.springboard.plist": {"$data": base64.b64encode(springboard).decode()},
            "Library/Preferences/.GlobalPreferences.plist": {"$data": base64.b64encode(global_preferences).decode()},
            "Library/Notes/": {}, "Library/Notes/welcome.txt": "Notes of %s\n" % name,
        },
        "SystemPreferencesDomain": {
            "SystemConfiguration/": {},
            "SystemConfiguration/com.apple.wifi.plist": {"$data": base64.b64encode(wifi).decode()},
        },
    }


def _entry_from_script(domain, path, value):
    if path.endswith("/") or (isinstance(value, dict) and value.get("dir")):
        mtime = value.get("mtime", 1700000000) if isinstance(value, dict) else 1700000000
        return Entry(domain, path.strip("/"), "dir", mtime=mtime)
    mtime = value.get("mtime", 1700000000) if isinstance(value, dict) else 1700000000
    protection = int(value.get("class", 3)) if isinstance(value, dict) else 3
    if isinstance(value, dict) and "link" in value:
        return Entry(domain, path, "link", target=str(value["link"]), mtime=mtime, protection=protection)
    return Entry(domain, path, "file", filetree.file_bytes(value), mtime=mtime, protection=protection)


def _tree_entries(tree, domain_of, skipped=()):
    entries = []
    for path, node in tree.walk():
        relative = path.lstrip("/")
        if any(relative == s or relative.startswith(s + "/") for s in skipped):
            continue
        domain, backup_path = domain_of(relative)
        if domain is None:
            continue
        mtime = node.mtime // 1_000_000_000
        if node.kind == "dir":
            entries.append(Entry(domain, backup_path, "dir", mtime=mtime))
        elif node.kind == "link":
            entries.append(Entry(domain, backup_path, "link", target=node.target, mtime=mtime))
        else:
            entries.append(Entry(domain, backup_path, "file", bytes(node.data), mtime=mtime))
    return entries


def _media_domain(relative):
    top = relative.split("/")[0]
    if top in ("iTunes_Control", "iTunesRestore", "Downloads", "Books") or top.startswith("com.apple."):
        return None, None  # synced from the computer, the computer's own, or not backed up
    return MEDIA_DOMAINS.get(top, "MediaDomain"), "Media/" + relative


def content(device):
    """Every entry the device backs up now, each domain's root folder first."""
    entries = []
    settings = _settings(device)
    for domain, files in scripted_files(device).items():
        for path, value in (files or {}).items():
            entries.append(_entry_from_script(domain, path, value))
    if settings.get("media", True):
        media = filetree.tree(device, "media")
        if media is not None:
            entries += _tree_entries(media, _media_domain)
    if settings.get("apps", True):
        for app in device.apps:
            bundle = app.get("CFBundleIdentifier")
            container = filetree.tree(device, "container:%s" % bundle) if bundle else None
            if container is not None:
                domain = "AppDomain-" + bundle
                entries += _tree_entries(container, lambda relative, d=domain: (d, relative), APP_SKIPPED)
    # Parent folders the device lists before their contents.
    seen = {(e.domain, e.path) for e in entries}
    result = []
    for entry in entries:
        parts = entry.path.split("/") if entry.path else []
        for depth in range(0, len(parts)):
            folder = "/".join(parts[:depth])
            if (entry.domain, folder) not in seen:
                seen.add((entry.domain, folder))
                result.append(Entry(entry.domain, folder, "dir", mtime=entry.mtime))
        result.append(entry)
    order = {}
    for entry in result:
        order.setdefault(entry.domain, len(order))
    result.sort(key=lambda e: (order[e.domain], e.path != "", e.path))
    return result


# ---- the index files ----

def _string16(text):
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    return struct.pack(">H", len(data)) + data


def _optional16(data):
    return b"\xff\xff" if data is None else struct.pack(">H", len(data)) + data


def manifest_mbdb(entries, keys):
    """Manifest.mbdb: "mbdb", 05 00, then one record per entry (keys: file id -> record key)."""
    out = bytearray(b"mbdb\x05\x00")
    for e in entries:
        out += _string16(e.domain) + _string16(e.path)
        out += _optional16(e.target.encode("utf-8") if e.kind == "link" else None)
        out += _optional16(e.digest if e.kind == "file" else None)
        out += _optional16(keys.get(e.file_id))
        out += struct.pack(">HQIIIIIQBB", e.mode, e.inode, 501, 501, e.mtime, e.mtime, e.mtime,
                           len(e.data) if e.kind == "file" else 0,
                           e.protection if e.kind == "file" else 0, 0)
    return bytes(out)


def mbfile_archive(e, key):
    """The NSKeyedArchiver archive of one MBFile, as the file column of Manifest.db holds it."""
    UID = plistlib.UID
    objects = ["$null", None, e.path]
    file = {"$class": None, "Birth": e.mtime, "Flags": 0, "GroupID": 501, "InodeNumber": e.inode,
            "LastModified": e.mtime, "LastStatusChange": e.mtime, "Mode": e.mode,
            "ProtectionClass": e.protection if e.kind == "file" else 0, "RelativePath": UID(2),
            "Size": len(e.data) if e.kind == "file" else 0, "UserID": 501}
    if e.kind == "file":
        objects.append(e.digest)
        file["Digest"] = UID(len(objects) - 1)
    if e.kind == "link":
        objects.append(e.target)
        file["Target"] = UID(len(objects) - 1)
    key_object = None
    if key is not None:
        objects.append({"NS.data": key})
        key_object = len(objects) - 1
        file["EncryptionKey"] = UID(key_object)
    objects.append({"$classes": ["MBFile", "NSObject"], "$classname": "MBFile"})
    file["$class"] = UID(len(objects) - 1)
    if key_object is not None:
        objects.append({"$classes": ["NSMutableData", "NSData", "NSObject"], "$classname": "NSMutableData"})
        objects[key_object]["$class"] = UID(len(objects) - 1)
    objects[1] = file
    return plistlib.dumps({"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": UID(1)},
                           "$objects": objects}, fmt=plistlib.FMT_BINARY)


def manifest_db(entries, keys):
    """Manifest.db: the Files and Properties tables, one row per entry."""
    flags = {"file": 1, "dir": 2, "link": 4}
    with tempfile.TemporaryDirectory(prefix="morvath-simulator-manifest-") as folder:
        path = os.path.join(folder, "Manifest.db")
        db = sqlite3.connect(path)
        try:
            db.execute("CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, "
                       "flags INTEGER, file BLOB)")
            db.execute("CREATE INDEX FilesDomainIdx ON Files(domain)")
            db.execute("CREATE INDEX FilesRelativePathIdx ON Files(relativePath)")
            db.execute("CREATE INDEX FilesFlagsIdx ON Files(flags)")
            db.execute("CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB)")
            db.executemany("INSERT INTO Files VALUES (?, ?, ?, ?, ?)",
                           [(e.file_id, e.domain, e.path, flags[e.kind], mbfile_archive(e, keys.get(e.file_id)))
                            for e in entries])
            db.commit()
        finally:
            db.close()
        with open(path, "rb") as source:
            return source.read()


def manifest_plist(device, manifest_db_layout, keybag_bytes=None, manifest_key=None, date=None):
    values = device.values
    lockdown = {key: values[key] for key in ("DeviceName", "ProductType", "ProductVersion", "BuildVersion",
                                            "SerialNumber", "UniqueDeviceID") if key in values}
    applications = {}
    for app in device.apps:
        bundle = app.get("CFBundleIdentifier")
        if bundle:
            applications[bundle] = {"CFBundleIdentifier": bundle, "CFBundleVersion": str(app.get("CFBundleVersion", "1")),
                                    "ContainerContentClass": "Data/Application",
                                    "Path": "/var/containers/Bundle/Application/%s/%s.app" % (
                                        hashlib.sha1(bundle.encode()).hexdigest()[:8].upper(), bundle.split(".")[-1])}
    manifest = {"Applications": applications, "Date": date or datetime.datetime.utcnow().replace(microsecond=0),
                "IsEncrypted": keybag_bytes is not None, "Lockdown": lockdown,
                "SystemDomainsVersion": "24.0" if manifest_db_layout else "20.0",
                "Version": "10.0" if manifest_db_layout else "9.1", "WasPasscodeSet": False}
    if keybag_bytes is not None:
        manifest["BackupKeyBag"] = keybag_bytes
    if manifest_key is not None:
        manifest["ManifestKey"] = manifest_key
    return plistlib.dumps(manifest, fmt=plistlib.FMT_BINARY)


def status_plist(uuid_text, full, manifest_db_layout, date=None):
    return plistlib.dumps({"BackupState": "new", "Date": date or datetime.datetime.utcnow().replace(microsecond=0),
                           "IsFullBackup": bool(full), "SnapshotState": "finished", "UUID": uuid_text,
                           "Version": "3.3" if manifest_db_layout else "2.4"}, fmt=plistlib.FMT_BINARY)


def stored_name_of(file_id, manifest_db_layout):
    """Where a stored file lies below the backup folder."""
    return "%s/%s" % (file_id[:2], file_id) if manifest_db_layout else file_id
