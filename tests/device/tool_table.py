#!/usr/bin/python3
"""Debian's libimobiledevice tools (libimobiledevice-utils, ideviceinstaller, ifuse) against the
device simulator, each checked against what the shipped device scripts say: what works with a real
device must work with the simulated one, through the same unmodified library.

  tests/device/tool_table.py [-v]

ifuse needs a usable /dev/fuse; without one its checks are skipped with the reason.
"""

import base64
import hashlib
import json
import os
import plistlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
TWELVE = "00008101-001A2B3C4D5E6F70"              # tests/devices/iphone12.json, iOS 16.5
SIX_S = "3d0d7e5fb2ce288813306e4d4636395e047a3d28"  # tests/devices/iphone6s.json, iOS 9.3.5


class Simulator:
    def __init__(self, folder):
        self.socket = os.path.join(folder, "usbmuxd")
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(TESTS, "device-simulator"), "--socket", self.socket,
             "--timeout", "900", "--parent", str(os.getpid())],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("ready"):
            raise RuntimeError("the simulator did not start: %r" % line)
        self.env = dict(os.environ, USBMUXD_SOCKET_ADDRESS="UNIX:" + self.socket)

    def command(self, **command):
        with socket.socket(socket.AF_UNIX) as sock:
            sock.connect(self.socket + ".control")
            sock.sendall(json.dumps(command).encode() + b"\n")
            reply = json.loads(sock.makefile().readline())
        if not reply.get("ok"):
            raise AssertionError("simulator: %s" % reply.get("error"))
        return reply

    def plug(self, name, **changes):
        with open(os.path.join(TESTS, "devices", name), encoding="utf-8") as source:
            script = json.load(source)
        script.update(changes)
        return self.command(cmd="plug", device=script)["udid"]

    def requests(self, udid, service=None):
        return [e for e in self.command(cmd="log")["log"]
                if e["udid"] == udid and (service is None or e["service"] == service)]

    def stop(self):
        try:
            self.command(cmd="quit")
        except (OSError, AssertionError):
            pass
        self.process.wait(10)


class ToolTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="morvath-tools-")
        cls.sim = Simulator(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.plugged = []

    def tearDown(self):
        for udid in self.plugged:
            self.sim.command(cmd="unplug", udid=udid)

    def plug(self, name, **changes):
        udid = self.sim.plug(name, **changes)
        self.plugged.append(udid)
        return udid

    def run_tool(self, *args, ok=True, timeout=120):
        done = subprocess.run(args, env=self.sim.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout)
        text = done.stdout.decode("utf-8", "replace")
        if ok:
            self.assertEqual(done.returncode, 0, "%s: %s" % (" ".join(args), text[-2000:]))
        return done.returncode, text

    def until_stopped(self, args, seconds, action=None):
        """The output of a tool that runs until it is stopped, after seconds (and action)."""
        process = subprocess.Popen(args, env=self.sim.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        time.sleep(seconds / 2)
        if action:
            action()
        time.sleep(seconds / 2)
        process.terminate()
        out, _ = process.communicate(10)
        return out.decode("utf-8", "replace")

    # ---- lockdown: values, name, pairing, clock ----
    def test_ideviceinfo_and_idevicename(self):
        udid = self.plug("iphone12.json")
        _, listed = self.run_tool("idevice_id", "-l")
        self.assertIn(udid, listed.split())
        _, info = self.run_tool("ideviceinfo", "-u", udid)
        for line in ("DeviceName: Ada's iPhone", "ProductType: iPhone13,2", "ProductVersion: 16.5",
                     "SerialNumber: F2LZK0Q1N6Y7", "UniqueDeviceID: " + udid):
            self.assertIn(line, info.splitlines())
        _, capacity = self.run_tool("ideviceinfo", "-u", udid, "-q", "com.apple.disk_usage", "-k", "TotalDiskCapacity")
        self.assertEqual(capacity.strip(), "128000000000")
        _, name = self.run_tool("idevicename", "-u", udid)
        self.assertEqual(name.strip(), "Ada's iPhone")
        self.run_tool("idevicename", "-u", udid, "Ada's other iPhone")
        _, name = self.run_tool("ideviceinfo", "-u", udid, "-k", "DeviceName")
        self.assertEqual(name.strip(), "Ada's other iPhone")
        # Every session ran over TLS: TLS 1.2 for iOS 16, TLS 1.0 (all the library offers) for iOS 9.
        sessions = self.sim.requests(udid, "tls")
        self.assertTrue(sessions)
        self.assertEqual({s["body"]["version"] for s in sessions if s["request"] == "Session"}, {"TLSv1.2"})
        old = self.plug("iphone6s.json")
        _, name = self.run_tool("idevicename", "-u", old)
        self.assertEqual(name.strip(), "Ben's iPhone 6s")
        self.assertEqual({s["body"]["version"] for s in self.sim.requests(old, "tls") if s["request"] == "Session"},
                         {"TLSv1"})

    def test_idevicepair(self):
        udid = self.plug("iphone12.json")
        _, text = self.run_tool("idevicepair", "-u", udid, "validate")
        self.assertIn("SUCCESS: Validated pairing", text)
        _, text = self.run_tool("idevicepair", "-u", udid, "unpair")
        self.assertIn("SUCCESS: Unpaired", text)
        # Without a pair record the library pairs; the device shows its trust dialog first.
        code, text = self.run_tool("ideviceinfo", "-u", udid, "-k", "DeviceName", ok=False)
        self.assertNotEqual(code, 0)
        self.assertIn("Pairing dialog response pending", text)
        _, text = self.run_tool("idevicepair", "-u", udid, "pair")
        self.assertIn("SUCCESS: Paired with device", text)
        _, text = self.run_tool("idevicepair", "-u", udid, "validate")
        self.assertIn("SUCCESS: Validated pairing", text)
        _, name = self.run_tool("ideviceinfo", "-u", udid, "-k", "DeviceName")
        self.assertEqual(name.strip(), "Ada's iPhone")
        saved = [e for e in self.sim.requests(udid, "usbmuxd") if e["request"] == "SavePairRecord"]
        self.assertTrue(saved)

        # Another computer's certificates under this computer's HostID: the TLS handshake fails.
        stranger = self.plug("iphone6s.json", host_record="stranger")
        code, text = self.run_tool("ideviceinfo", "-u", stranger, "-k", "DeviceName", ok=False)
        self.assertNotEqual(code, 0)
        self.assertIn("SSL error", text)
        self.assertTrue([e for e in self.sim.requests(stranger, "tls") if e["request"] == "Refused"])

    def test_idevicedate(self):
        udid = self.plug("iphone12.json")
        _, text = self.run_tool("idevicedate", "-u", udid)
        self.assertRegex(text.strip(), r"^\w{3} \w{3} +\d+ \d\d:\d\d:\d\d \w+ \d{4}$")
        self.run_tool("idevicedate", "-u", udid, "-s", "1700000000")
        _, text = self.run_tool("idevicedate", "-u", udid)
        self.assertIn("2023", text)
        self.run_tool("idevicedate", "-u", udid, "-c")  # back to this computer's time
        _, text = self.run_tool("idevicedate", "-u", udid)
        self.assertIn(time.strftime("%Y", time.gmtime()), text)

    # ---- services ----
    def test_idevicediagnostics(self):
        udid = self.plug("iphone12.json")
        _, text = self.run_tool("idevicediagnostics", "-u", udid, "diagnostics", "GasGauge")
        gauge = plistlib.loads(text.encode())
        self.assertEqual(gauge["GasGauge"]["CycleCount"], 412)
        _, text = self.run_tool("idevicediagnostics", "-u", udid, "ioregentry", "AppleARMPMUCharger")
        entry = plistlib.loads(text.encode())["IORegistry"]
        self.assertEqual(entry["CycleCount"], 412)
        self.assertEqual(entry["CurrentCapacity"], 87)
        _, text = self.run_tool("idevicediagnostics", "-u", udid, "mobilegestalt", "ProductType")
        self.assertEqual(plistlib.loads(text.encode())["MobileGestalt"]["ProductType"], "iPhone13,2")
        _, text = self.run_tool("idevicediagnostics", "-u", udid, "sleep")
        self.assertIn("Putting device into deep sleep mode.", text)
        self.assertIn("Sleep", [e["request"] for e in self.sim.requests(udid, "diagnostics_relay")])

    def test_idevicenotificationproxy(self):
        udid = self.plug("iphone12.json")
        out = self.until_stopped(["idevicenotificationproxy", "-u", udid, "observe", "com.example.ping"], 2,
                                 lambda: self.sim.command(cmd="notify", udid=udid, name="com.example.ping"))
        self.assertIn("> com.example.ping", out)
        self.run_tool("idevicenotificationproxy", "-u", udid, "post", "com.example.posted")
        posted = [e["body"].get("Name") for e in self.sim.requests(udid, "notification_proxy")
                  if e["request"] == "PostNotification"]
        self.assertIn("com.example.posted", posted)

    def test_idevicesyslog(self):
        udid = self.plug("iphone12.json")
        out = self.until_stopped(["idevicesyslog", "-u", udid], 2)
        self.assertIn("Saved note 41 (2.1 kB) in 3 ms", out)
        self.assertIn("AppleBCMWLANCore::setPowerSavePerformanceIntent()", out)

    def test_idevicecrashreport(self):
        udid = self.plug("iphone12.json")
        kept = os.path.join(self.folder, "crash-kept")
        os.makedirs(kept)
        self.run_tool("idevicecrashreport", "-u", udid, "-k", kept)
        report = os.path.join(kept, "Reader-2024-05-02-083000.ips")
        with open(report, "rb") as source:
            data = source.read()
        self.assertEqual(len(data), 18432)
        header, body = data.split(b"\n", 1)
        self.assertEqual(json.loads(header)["bug_type"], "309")
        self.assertEqual(json.loads(body)["procName"], "Reader")
        self.assertTrue(os.path.exists(os.path.join(kept, "Maps-2024-05-01-101500.ips")))  # ".synced" dropped
        with open(os.path.join(kept, "Panics", "panic-full-2024-04-28-220000.panic"), "rb") as source:
            self.assertIn(b"panic(cpu 0 caller", source.read())
        # Without -k the device's logs are moved.
        moved = os.path.join(self.folder, "crash-moved")
        os.makedirs(moved)
        self.run_tool("idevicecrashreport", "-u", udid, moved)
        left = self.sim.command(cmd="afc_list", udid=udid, root="crashreports")
        listing = plistlib.loads(base64.b64decode(left["plist"]))["entries"]
        self.assertEqual([e["path"] for e in listing if e["type"] == "file"], [])
        old = self.plug("iphone6s.json")
        classic = os.path.join(self.folder, "crash-classic")
        os.makedirs(classic)
        self.run_tool("idevicecrashreport", "-u", old, "-k", classic)
        with open(os.path.join(classic, "Weather Now-2016-09-01-083000.crash"), encoding="utf-8") as source:
            text = source.read()
        self.assertTrue(text.startswith("Incident Identifier: "))
        self.assertIn("Hardware Model:      iPhone8,1", text)

    def test_ideviceinstaller(self):
        udid = self.plug("iphone12.json")
        _, text = self.run_tool("ideviceinstaller", "-u", udid, "-l")
        self.assertIn('com.example.notes, "320", "Field Notes"', text)
        self.assertIn("com.example.maps", text)
        _, text = self.run_tool("ideviceinstaller", "-u", udid, "-U", "com.example.maps")
        self.assertIn("Uninstall: Complete", text)
        _, text = self.run_tool("ideviceinstaller", "-u", udid, "-l")
        self.assertNotIn("com.example.maps", text)
        self.assertIn("com.example.reader", text)

    # ---- files ----
    def mount(self, udid, *options):
        try:
            os.close(os.open("/dev/fuse", os.O_RDWR))
        except OSError as error:
            self.skipTest("/dev/fuse is not usable here: %s" % error)
        if not shutil.which("fusermount"):
            self.skipTest("fusermount is not installed")
        point = tempfile.mkdtemp(dir=self.folder)
        code, text = self.run_tool("ifuse", "-u", udid, *options, point, ok=False)
        if code != 0 and ("fusermount" in text or "mount" in text.split(":")[0]):
            self.skipTest("FUSE does not mount here: %s" % text.strip())
        self.assertEqual(code, 0, text)
        self.addCleanup(lambda: subprocess.run(["fusermount", "-u", point], stderr=subprocess.DEVNULL))
        return point

    def test_ifuse(self):
        udid = self.plug("iphone12.json")
        media = self.mount(udid)
        self.assertIn("DCIM", os.listdir(media))
        with open(os.path.join(media, "Downloads", "notes.txt"), encoding="utf-8") as source:
            self.assertEqual(source.read(), "Packing list:\nboots\nmap\n")
        self.assertEqual(os.path.getsize(os.path.join(media, "DCIM", "100APPLE", "IMG_0001.JPG")), 2481152)
        with open(os.path.join(media, "Downloads", "from-ifuse.txt"), "w", encoding="utf-8") as out:
            out.write("written through FUSE\n")
        written = self.sim.command(cmd="afc_read", udid=udid, root="media", path="/Downloads/from-ifuse.txt")
        self.assertEqual(written["sha256"], hashlib.sha256(b"written through FUSE\n").hexdigest())

        # The app's shared documents: ifuse mounts its Documents folder.
        documents = self.mount(udid, "--documents", "com.example.notes")
        self.assertEqual(sorted(os.listdir(documents)), ["Sketches", "Trip.txt"])
        with open(os.path.join(documents, "Trip.txt"), encoding="utf-8") as source:
            self.assertEqual(source.read(), "Day 1: ridge walk\n")

        container = self.mount(udid, "--container", "com.example.notes")
        self.assertEqual(sorted(os.listdir(container)), ["Documents", "Library", "tmp"])
        os.mkdir(os.path.join(container, "Library", "Made"))
        made = self.sim.command(cmd="afc_read", udid=udid, root="container:com.example.notes", path="/Library/Made")
        self.assertEqual(made["type"], "dir")

    # ---- backups ----
    def test_idevicebackup2(self):
        backups = os.path.join(self.folder, "backups")
        os.makedirs(backups)
        new = self.plug("iphone12.json")
        _, text = self.run_tool("idevicebackup2", "-u", new, "backup", "--full", backups)
        self.assertIn("Backup Successful.", text)
        folder = os.path.join(backups, new)
        for name in ("Info.plist", "Manifest.db", "Manifest.plist", "Status.plist"):
            self.assertTrue(os.path.exists(os.path.join(folder, name)), name)
        with open(os.path.join(folder, "Status.plist"), "rb") as source:
            self.assertEqual(plistlib.load(source)["SnapshotState"], "finished")
        _, text = self.run_tool("idevicebackup2", "-u", new, "backup", backups)
        self.assertIn("Incremental backup mode.", text)
        self.assertIn("Backup Successful.", text)
        # iOS 10 and later have no Manifest.mbdb to list, as real devices report.
        _, text = self.run_tool("idevicebackup2", "-u", new, "list", backups, ok=False)
        self.assertIn("MBErrorDomain/205", text)
        _, text = self.run_tool("idevicebackup2", "-u", new, "restore", "--system", "--settings", backups)
        self.assertIn("Restore Successful.", text)
        restored = [e for e in self.sim.requests(new, "mobilebackup2") if e["request"] == "RestoreMade"]
        self.assertEqual(restored[-1]["body"]["wrong_size"], 0)
        self.assertGreater(restored[-1]["body"]["files"], 10)

        old = self.plug("iphone6s.json")
        _, text = self.run_tool("idevicebackup2", "-u", old, "encryption", "on", "secret")
        self.assertIn("enabled successfully", text)
        _, text = self.run_tool("idevicebackup2", "-u", old, "backup", backups)
        self.assertIn("Backup will be encrypted.", text)
        self.assertIn("Backup Successful.", text)
        with open(os.path.join(backups, old, "Manifest.plist"), "rb") as source:
            manifest = plistlib.load(source)
        self.assertTrue(manifest["IsEncrypted"])
        self.assertTrue(manifest["BackupKeyBag"].startswith(b"VERS"))
        _, text = self.run_tool("idevicebackup2", "-u", old, "list", backups)
        self.assertIn('"HomeDomain","Library/Notes/sixteen.txt",16,', text)
        _, text = self.run_tool("idevicebackup2", "-u", old, "info", backups)
        self.assertIn("Files: 14", text)
        _, text = self.run_tool("idevicebackup2", "-u", old, "restore", "--password", "secret", backups)
        self.assertIn("Restore Successful.", text)
        restored = [e for e in self.sim.requests(old, "mobilebackup2") if e["request"] == "RestoreMade"]
        self.assertTrue(restored[-1]["body"]["encrypted"])
        code, text = self.run_tool("idevicebackup2", "-u", old, "encryption", "off", "not it", ok=False)
        self.assertNotEqual(code, 0)
        self.assertIn("ErrorCode 207: Incorrect password (MBErrorDomain/207)", text)
        _, text = self.run_tool("idevicebackup2", "-u", old, "encryption", "off", "secret")
        self.assertIn("disabled successfully", text)


if __name__ == "__main__":
    unittest.main()
