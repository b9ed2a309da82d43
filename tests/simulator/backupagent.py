"""The device's side of a backup when no scenario is scripted: it backs up its own content
(backupfiles.py) in the order devices use, encrypted when backup encryption is on.

A backup:
  1. DLMessageGetFreeDiskSpace; too little room ends the backup with ErrorCode 105;
  2. DLContentsOfDirectory of the backup folder; when it holds a Status.plist and the device made
     a backup before, DLMessageDownloadFiles of that Status.plist: the same UUID as the device's
     last backup (and the same encryption) makes the backup incremental, unless the host asked
     for ForceFullBackup;
  3. DLMessageCreateDirectory of the folder and of its Snapshot folder (iOS 10+: and the two-digit
     folders below Snapshot that the new files need);
  4. DLMessageCopyItem for a file that moved on the device but kept its content (incremental);
  5. DLMessageUploadFiles in batches into Snapshot; the last batch ends with the index
     (Manifest.mbdb or Manifest.db), Manifest.plist and Status.plist;
  6. the moves out of Snapshot, DLMessageMoveFiles up to iOS 9, DLMessageMoveItems from iOS 10:
     a full backup moves each stored file (iOS 10+: each two-digit folder, which replaces the old
     one) and the three index files; an incremental backup moves each new stored file (iOS 10+:
     after DLMessageCreateDirectory of a two-digit folder the backup folder lacks);
  7. the removals, DLMessageRemoveFiles or DLMessageRemoveItems: what the new backup no longer
     has (full: whatever else the folder held; incremental: the files removed on the device),
     the old Manifest.mbdx (up to iOS 9) and the Snapshot folder;
  8. the verdict, ["DLMessageProcessMessage", {"ErrorCode": 0, ...}].
A status response with an error ends the backup with ErrorCode 1 and the host's text. The
device remembers a backup once its verdict is sent.

A restore downloads Manifest.plist, Status.plist and the index, then the stored files the index
names in batches; an encrypted backup's keybag must open with the Password option (else ErrorCode
207), which also decrypts an encrypted Manifest.db. The files are checked, not put on the device
(logged as RestoreMade).

"Info" and "List" ask for the index (DLMessageDownloadFiles of UDID/Manifest.mbdb): a backup of the
Manifest.mbdb layout is listed in "Content"; without it the verdict is ErrorCode 205, as iOS 10+
devices answer. "ChangePassword" checks the old password against the device's.
"""

import datetime
import hashlib
import os
import plistlib
import struct
import uuid

import backupcrypto
import backupfiles

# Errors a device reports in the final message.
INSUFFICIENT_SPACE = 105
READ_BACKUP_DATABASE = 205
BAD_PASSWORD = 207


class HostFailed(Exception):
    def __init__(self, message, code, text):
        super().__init__("%s: %s %s" % (message, code, text))
        self.message, self.code, self.text = message, code, text


def backup_state(device):
    """The device's backup password, keybag and last backup, made from the script once."""
    state = getattr(device, "backup_state", None)
    if state is None:
        settings = device.script.get("backup") if isinstance(device.script.get("backup"), dict) else {}
        state = device.backup_state = {"password": settings.get("password"), "keybag": None, "last": None,
                                       "iterations": int(settings.get("iterations", 10000))}
        if encryption_on(device) and state["password"] is None:
            raise ValueError("a device that encrypts its backups needs backup.password")
    return state


def encryption_on(device):
    return (device.domains.get("com.apple.mobile.backup") or {}).get("WillEncrypt") is True


def set_encryption(device, on):
    device.domains.setdefault("com.apple.mobile.backup", {})["WillEncrypt"] = bool(on)


def keybag(device):
    state = backup_state(device)
    if state["keybag"] is None or state["keybag"].password != state["password"]:
        version = 4 if _version(device) >= (10, 2) else 3
        state["keybag"] = backupcrypto.Keybag(state["password"], state["iterations"], version)
    return state["keybag"]


def _version(device):
    parts = []
    for part in str(device.values.get("ProductVersion", "16.0")).split(".")[:2]:
        parts.append(int(part) if part.isdigit() else 0)
    return tuple(parts + [0] * (2 - len(parts)))


class BackupAgent:
    def __init__(self, service, request):
        self.service = service
        self.device = service.device
        self.request = request
        self.folder = str(request.get("SourceIdentifier") or request.get("TargetIdentifier") or self.device.udid)
        self.options = request.get("Options") if isinstance(request.get("Options"), dict) else {}
        self.db_layout = backupfiles.uses_manifest_db(self.device)
        settings = self.device.script.get("backup") if isinstance(self.device.script.get("backup"), dict) else {}
        self.batch_files = max(1, int(settings.get("batch_files", 100)))
        self.batch_bytes = max(1, int(settings.get("batch_bytes", 16 << 20)))
        self.progress = 0.0

    # ---- messages ----
    def ask(self, items, check=True):
        """Sends one message and reads the host's status response: (code, text, value)."""
        self.service.send_message(items)
        reply = self.service.read_status(str(items[0]))
        if not isinstance(reply, list) or len(reply) < 2:
            raise HostFailed(items[0], -1, "no status response")
        code = reply[1] if isinstance(reply[1], int) else -1
        text = reply[2] if len(reply) > 2 and isinstance(reply[2], str) else ""
        value = reply[3] if len(reply) > 3 else None
        if check and code != 0:
            raise HostFailed(items[0], code, text)
        return code, text, value

    def finish(self, code=0, description=None, **extra):
        body = {"MessageName": "Response", "ErrorCode": code}
        if description:
            body["ErrorDescription"] = description
        body.update(extra)
        self.service.send_message(["DLMessageProcessMessage", body])

    def path(self, *parts):
        return "/".join((self.folder,) + parts)

    # ---- the backup ----
    def backup(self):
        try:
            state = backup_state(self.device)
        except ValueError as error:
            self.finish(1, str(error))
            return True
        entries = backupfiles.content(self.device)
        encrypted = encryption_on(self.device)
        bag = keybag(self.device) if encrypted else None
        files = [e for e in entries if e.kind == "file"]

        code, _, free = self.ask(["DLMessageGetFreeDiskSpace", self.folder], check=False)
        settings = self.device.script.get("backup") if isinstance(self.device.script.get("backup"), dict) else {}
        needed = int(settings.get("space_needed", sum(len(e.data) for e in files) + (1 << 20)))
        if code == 0 and isinstance(free, int) and free < needed:
            self.finish(INSUFFICIENT_SPACE, "Insufficient free disk space on drive to back up (MBErrorDomain/105)")
            return True
        _, _, listing = self.ask(["DLContentsOfDirectory", self.folder], check=False)
        listing = listing if isinstance(listing, dict) else {}

        last = state["last"]
        incremental = False
        if last is not None and "Status.plist" in listing and not self.options.get("ForceFullBackup"):
            status = self.download(self.path("Status.plist"))
            try:
                previous = plistlib.loads(status) if status else {}
            except Exception:
                previous = {}
            incremental = (isinstance(previous, dict) and previous.get("UUID") == last["uuid"] and
                           last["encrypted"] == encrypted and last["password"] == state["password"])

        self.ask(["DLMessageCreateDirectory", self.folder])
        self.ask(["DLMessageCreateDirectory", self.path("Snapshot")])

        old = last["entries"] if incremental else {}
        current = {e.file_id: e for e in entries}
        new_files = [e for e in files if e.file_id not in old or old[e.file_id]["state"] != e.state()]
        # A file that moved on the device but kept its bytes (and class) is copied on the computer.
        gone = {}
        for file_id, info in old.items():
            if info["state"][0] == "file" and file_id not in current:
                gone.setdefault((info["state"][1], info["state"][4]), file_id)
        copies = {e.file_id: gone[(e.digest, e.protection)] for e in new_files
                  if e.file_id not in old and (e.digest, e.protection) in gone}
        uploads = [e for e in new_files if e.file_id not in copies]
        name_of = lambda file_id: backupfiles.stored_name_of(file_id, self.db_layout)

        if self.db_layout:
            for prefix in sorted({e.file_id[:2] for e in new_files}):
                self.ask(["DLMessageCreateDirectory", self.path("Snapshot", prefix)])
        for file_id, source in copies.items():
            self.ask(["DLMessageCopyItem", self.path(name_of(source)), self.path("Snapshot", name_of(file_id))])

        keys = {}
        stored = {}
        uploaded = {e.file_id for e in uploads}
        for e in files:
            if e.file_id in uploaded:
                if encrypted:
                    file_key = os.urandom(32)
                    keys[e.file_id] = bag.record_key(e.protection, file_key)
                    stored[e.file_id] = backupcrypto.aes_cbc_encrypt(file_key, e.data)
                else:
                    stored[e.file_id] = e.data
            elif encrypted:
                # Stored before (or copied from a file stored before): the key it was stored with.
                keys[e.file_id] = old[copies.get(e.file_id, e.file_id)]["key"]

        backup_uuid = str(uuid.uuid4()).upper()
        now = datetime.datetime.utcnow().replace(microsecond=0)
        index_name = "Manifest.db" if self.db_layout else "Manifest.mbdb"
        index = (backupfiles.manifest_db if self.db_layout else backupfiles.manifest_mbdb)(entries, keys)
        manifest_key = None
        if encrypted and self.db_layout:
            index_key = os.urandom(32)
            manifest_key = bag.record_key(3, index_key)
            index = backupcrypto.aes_cbc_encrypt(index_key, index)
        manifest = backupfiles.manifest_plist(self.device, self.db_layout, bag.serialize() if bag else None,
                                              manifest_key, now)
        status = backupfiles.status_plist(backup_uuid, not incremental, self.db_layout, now)

        batches = self.batches([(self.path("Snapshot", name_of(e.file_id)),
                                 "%s/%s" % (e.domain, e.path), stored[e.file_id]) for e in uploads])
        tail = [(self.path("Snapshot", index_name), index_name, index),
                (self.path("Snapshot", "Manifest.plist"), "Manifest.plist", manifest),
                (self.path("Snapshot", "Status.plist"), "Status.plist", status)]
        if batches and sum(len(b[2]) for b in batches[-1]) + sum(len(t[2]) for t in tail) <= self.batch_bytes:
            batches[-1] += tail
        else:
            batches.append(tail)
        total = sum(len(f[2]) for batch in batches for f in batch)
        # backup.kill_after: the device loses power halfway through the file after the first n.
        kill_after = settings.get("kill_after")
        sent = 0
        for number, batch in enumerate(batches):
            self.progress = 5.0 + 85.0 * (number + 1) / len(batches)
            sending = []
            for local, device_name, data in batch:
                sending.append({"name": device_name, "local": local, "data": data})
                if kill_after is not None and sent == int(kill_after):
                    sending[-1]["kill_at"] = len(data) // 2
                    break
                sent += 1
            self.service.upload({"files": sending, "progress": self.progress, "total": total},
                                check=self.check_upload)

        moves = {}
        top = [index_name, "Manifest.plist", "Status.plist"]
        if incremental:
            if self.db_layout:
                missing = sorted({e.file_id[:2] for e in new_files} - set(listing))
                for prefix in missing:
                    self.ask(["DLMessageCreateDirectory", self.path(prefix)])
            for e in new_files:
                moves[self.path("Snapshot", name_of(e.file_id))] = self.path(name_of(e.file_id))
        elif self.db_layout:
            for prefix in sorted({e.file_id[:2] for e in new_files}):
                moves[self.path("Snapshot", prefix)] = self.path(prefix)
        else:
            for e in new_files:
                moves[self.path("Snapshot", e.file_id)] = self.path(e.file_id)
        for name in top:
            moves[self.path("Snapshot", name)] = self.path(name)
        move = "DLMessageMoveItems" if self.db_layout else "DLMessageMoveFiles"
        self.ask([move, moves, {}, 95.0])

        removals = []
        if incremental:
            removals = [self.path(name_of(file_id)) for file_id, info in old.items()
                        if file_id not in current and info["state"][0] == "file"]
        else:
            keep = set(top) | {"Info.plist", "Snapshot"}
            keep |= ({e.file_id[:2] for e in files} if self.db_layout else {e.file_id for e in files})
            removals = [self.path(name) for name in sorted(listing) if name not in keep]
        if not self.db_layout:
            removals.append(self.path("Manifest.mbdx"))
        removals.append(self.path("Snapshot"))
        self.ask(["DLMessageRemoveFiles" if not self.db_layout else "DLMessageRemoveItems", removals, {}, 99.0])

        self.finish(0)
        state["last"] = {"uuid": backup_uuid, "encrypted": encrypted, "password": state["password"],
                         "entries": {e.file_id: {"state": e.state(), "key": keys.get(e.file_id)} for e in entries}}
        self.device.log("mobilebackup2", "BackupMade", {
            "uuid": backup_uuid, "incremental": incremental, "encrypted": encrypted,
            "uploaded": len(uploads), "copied": len(copies), "files": len(files)})
        return True

    def check_upload(self, reply):
        if isinstance(reply, list) and len(reply) > 1 and reply[1] != 0:
            raise HostFailed("DLMessageUploadFiles", reply[1], reply[2] if len(reply) > 2 else "")

    def batches(self, files):
        result, current, size = [], [], 0
        for item in files:
            if current and (len(current) >= self.batch_files or size + len(item[2]) > self.batch_bytes):
                result.append(current)
                current, size = [], 0
            current.append(item)
            size += len(item[2])
        if current:
            result.append(current)
        return result

    def download(self, path):
        """One file of the computer, or None when it is not sent."""
        self.service.download({"files": [path], "progress": self.progress})
        return getattr(self.service, "received", {}).pop(path, None)

    # ---- a restore ----
    def restore(self):
        """The index and Manifest.plist of the backup, then every stored file the index names, in
        batches; the files are checked against the index, not put on the device."""
        index_name = "Manifest.db" if self.db_layout else "Manifest.mbdb"
        wanted = [self.path(name) for name in ("Manifest.plist", "Status.plist", index_name)]
        self.service.download({"files": wanted, "progress": 5.0})
        received = getattr(self.service, "received", {})
        got = {name: received.pop(name, None) for name in wanted}
        index = got[self.path(index_name)]
        try:
            manifest = plistlib.loads(got[self.path("Manifest.plist")] or b"")
        except Exception:
            manifest = None
        if not index or not isinstance(manifest, dict):
            self.finish(READ_BACKUP_DATABASE, "Error reading backup database (MBErrorDomain/205). Underlying error: "
                        "No such file or directory at path \"%s\" (MBErrorDomain/4)." % self.path(index_name))
            return True
        encrypted = manifest.get("IsEncrypted") is True
        if encrypted:
            # The backup's password opens its keybag, or the restore goes no further.
            password = self.options.get("Password")
            keys = backupcrypto.unlock(manifest.get("BackupKeyBag") or b"", password) if password else None
            if not keys:
                self.finish(BAD_PASSWORD, "Incorrect password (MBErrorDomain/207)")
                return True
            manifest_key = manifest.get("ManifestKey")
            if self.db_layout and manifest_key:
                (number,) = struct.unpack("<I", manifest_key[:4])
                index_key = backupcrypto.aes_unwrap(keys[number], manifest_key[4:]) if number in keys else None
                index = backupcrypto.aes_cbc_decrypt(index_key, index) if index_key else None
        rows = (parse_manifest_db(index) if self.db_layout else
                [(d, p, size, mode) for d, p, size, mode, _ in parse_mbdb(index)]) if index else []
        files = [(backupfiles.file_id(d, p), size) for d, p, size, mode in rows if mode & 0o170000 == 0o100000]
        count, total, short = 0, 0, 0
        digests = []  # each received stored file's name and SHA-256, for a byte-exact comparison
        for start in range(0, len(files), self.batch_files):
            batch = files[start:start + self.batch_files]
            paths = [self.path(backupfiles.stored_name_of(file_id, self.db_layout)) for file_id, _ in batch]
            self.progress = 10.0 + 85.0 * (start + len(batch)) / max(1, len(files))
            self.service.download({"files": paths, "progress": self.progress})
            received = getattr(self.service, "received", {})
            for path, (file_id, size) in zip(paths, batch):
                data = received.pop(path, None)
                if data is None:
                    continue
                count += 1
                total += len(data)
                digests.append("%s %s\n" % (backupfiles.stored_name_of(file_id, self.db_layout),
                                             hashlib.sha256(data).hexdigest()))
                if not encrypted and len(data) != size:
                    short += 1
        self.finish(0)
        self.device.log("mobilebackup2", "RestoreMade", {"files": count, "bytes": total, "listed": len(files),
                                                         "wrong_size": short, "encrypted": encrypted,
                                                         "sha256": hashlib.sha256("".join(sorted(digests))
                                                                                  .encode()).hexdigest()})
        return True

    # ---- Info and List ----
    def listing(self, request_name):
        index = self.download(self.path("Manifest.mbdb"))
        if index is None or not index.startswith(b"mbdb"):
            self.finish(READ_BACKUP_DATABASE,
                        "Error reading backup database (MBErrorDomain/205). Underlying error: No such file or "
                        "directory at path \"%s\" (MBErrorDomain/4)." % self.path("Manifest.mbdb"))
            return True
        rows = parse_mbdb(index)
        if request_name == "List":
            lines = ['"Domain","Path","Size","Mode","Modified"']
            lines += ['"%s","%s",%d,%o,%s' % (domain, path, size, mode,
                                               datetime.datetime.utcfromtimestamp(mtime).strftime("%Y-%m-%dT%H:%M:%SZ"))
                      for domain, path, size, mode, mtime in rows]
            content = "\n".join(lines) + "\n"
        else:
            files = [r for r in rows if r[3] & 0o170000 == 0o100000]
            content = ("Backup of %s\nFiles: %d\nBytes: %d\nDomains: %d\n" % (
                self.folder, len(files), sum(r[2] for r in files), len({r[0] for r in rows})))
        self.finish(0, Content=content)
        return True

    # ---- the backup password ----
    def change_password(self):
        state = backup_state(self.device)
        old, new = self.request.get("OldPassword"), self.request.get("NewPassword")
        on = encryption_on(self.device)
        if old is not None and (not on or old != state["password"]):
            self.finish(BAD_PASSWORD, "Incorrect password (MBErrorDomain/207)")
            return True
        if old is None and (new is None or on):
            self.finish(BAD_PASSWORD, "Incorrect password (MBErrorDomain/207)")
            return True
        state["password"] = new
        set_encryption(self.device, new is not None)
        self.finish(0)
        return True


def parse_mbdb(data):
    """(domain, path, size, mode, mtime) of every record of a Manifest.mbdb."""
    rows = []
    at = 6

    def field():
        nonlocal at
        (length,) = struct.unpack(">H", data[at:at + 2])
        at += 2
        if length == 0xFFFF:
            return None
        value = data[at:at + length]
        at += length
        return value

    try:
        while at < len(data):
            domain, path = field(), field()
            field(), field(), field()  # link target, digest, key
            mode, _, _, _, mtime, _, _, size, _, count = struct.unpack(">HQIIIIIQBB", data[at:at + 40])
            at += 40
            for _ in range(count):
                field(), field()
            rows.append((domain.decode("utf-8", "replace"), path.decode("utf-8", "replace"), size, mode, mtime))
    except (struct.error, AttributeError):
        pass
    return rows


def parse_manifest_db(data):
    """(domain, path, size, mode) of every row of a Manifest.db (size and mode from its archive)."""
    import sqlite3
    import tempfile
    rows = []
    with tempfile.NamedTemporaryFile(suffix=".db") as copy:
        copy.write(data)
        copy.flush()
        try:
            db = sqlite3.connect(copy.name)
            try:
                for domain, path, blob in db.execute("SELECT domain, relativePath, file FROM Files"):
                    size, mode = 0, 0
                    try:
                        archive = plistlib.loads(blob)
                        top = archive["$objects"][archive["$top"]["root"].data]
                        size, mode = int(top.get("Size", 0)), int(top.get("Mode", 0))
                    except Exception:
                        pass
                    rows.append((domain, path or "", size, mode))
            finally:
                db.close()
        except sqlite3.Error:
            return []
    return rows


def wants_agent(request_name):
    return request_name in ("Backup", "Restore", "Info", "List", "ChangePassword")


def run(service, request_name, body):
    """Serves one request of the host with the device's own behaviour; False ends the connection."""
    agent = BackupAgent(service, body)
    try:
        if request_name == "Backup":
            return agent.backup()
        if request_name == "Restore":
            return agent.restore()
        if request_name in ("Info", "List"):
            return agent.listing(request_name)
        if request_name == "ChangePassword":
            return agent.change_password()
    except HostFailed as failure:
        service.log("HostFailed", {"message": failure.message, "code": failure.code, "text": failure.text})
        agent.finish(1, "The computer failed %s: %s (%s)" % (failure.message, failure.text, failure.code))
    return True
