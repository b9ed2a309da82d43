"""Entry of the device simulator: parses the command line, starts the usbmuxd socket and the
control socket, plugs the scripted devices in and serves until told to quit.

Control socket: one JSON object per line, answered by one JSON line ({"ok": true, ...} or
{"ok": false, "error": "..."}):
  {"cmd": "plug", "device": {...script...}}   or  {"cmd": "plug", "path": "FILE.json"}
  {"cmd": "unplug", "udid": "..."}
  {"cmd": "devices"}                          the plugged UDIDs in plug order
  {"cmd": "log", "clear": false}              every request received so far
  {"cmd": "clear_log"}
  {"cmd": "set_error", "udid": "...", "key": "...", "entry": ... | null}
  {"cmd": "notify", "udid": "...", "name": "com.apple.mobile.application_installed"}
  {"cmd": "quit"}
  and the commands that service modules add (services.control), e.g. afc_read, afc_write.
The same commands can be typed on standard input as words: plug FILE, unplug UDID, devices,
log, quit.
"""

import argparse
import base64
import json
import plistlib
import os
import socket
import sys
import threading
import time

import services
from device import Device
from values import from_json
from usbmux import Usbmux, serve_forever


def entries_as_plist(entries):
    return [dict(entry, body=from_json(entry["body"])) if entry.get("body") is not None else entry
            for entry in entries]


class RequestLog:
    def __init__(self, path, verbose):
        self.entries = []
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="utf-8") if path else None
        self.verbose = verbose

    def __call__(self, udid, service, request, body):
        with self.lock:
            entry = {"seq": len(self.entries) + 1, "time": round(time.time(), 3), "udid": udid,
                     "service": service, "request": request, "body": body}
            self.entries.append(entry)
            if self.file:
                self.file.write(json.dumps(entry) + "\n")
                self.file.flush()
            if self.verbose:
                print("%.3f [%s] %s %s" % (time.time() % 1000, udid or "-", service, request), file=sys.stderr, flush=True)

    def snapshot(self, clear=False):
        with self.lock:
            entries = list(self.entries)
            if clear:
                self.entries.clear()
            return entries


class Simulator:
    def __init__(self, args):
        self.log = RequestLog(args.log, args.verbose)
        self.usbmux = Usbmux(self.log)
        self.quit = threading.Event()

    def load_script(self, command):
        if "device" in command:
            return command["device"]
        with open(command["path"], encoding="utf-8") as source:
            return json.load(source)

    def handle(self, command):
        kind = command.get("cmd")
        if kind == "plug":
            device = Device(self.load_script(command), self.log)
            self.usbmux.plug(device)
            return {"udid": device.udid, "device_id": device.device_id}
        if kind == "unplug":
            self.usbmux.unplug(command.get("udid"))
            return {}
        if kind == "devices":
            with self.usbmux.lock:
                return {"devices": list(self.usbmux.devices)}
        if kind == "log":
            entries = self.log.snapshot(bool(command.get("clear")))
            if command.get("format") == "plist":
                # For hosts without a JSON reader: the entries as a base64 XML plist, in which
                # request bodies keep their plist types.
                return {"plist": base64.b64encode(plistlib.dumps(
                    [{key: value for key, value in entry.items() if value is not None}
                     for entry in entries_as_plist(entries)], fmt=plistlib.FMT_XML)).decode("ascii")}
            return {"log": entries}
        if kind == "clear_log":
            self.log.snapshot(True)
            return {}
        if kind in ("set_error", "notify"):
            device = self.usbmux.find(command.get("udid"))
            if device is None:
                raise ValueError("device %s is not plugged in" % command.get("udid"))
            if kind == "set_error":
                device.set_error(command["key"], command.get("entry"))
            else:
                device.notify(command["name"])
            return {}
        if kind == "quit":
            self.quit.set()
            return {}
        if kind in services.CONTROL:
            return services.CONTROL[kind](self, command)
        raise ValueError("unknown command %r" % kind)

    def answer(self, command):
        try:
            reply = self.handle(command)
            reply["ok"] = True
        except Exception as error:  # any failure goes back to the caller as text
            reply = {"ok": False, "error": str(error)}
        return reply

    def serve_control(self, sock):
        with sock, sock.makefile("rwb") as stream:
            for line in stream:
                try:
                    command = json.loads(line)
                except ValueError as error:
                    reply = {"ok": False, "error": "not JSON: %s" % error}
                else:
                    reply = self.answer(command if isinstance(command, dict) else {})
                stream.write((json.dumps(reply) + "\n").encode("utf-8"))
                stream.flush()

    def control_loop(self, listening):
        while True:
            try:
                client, _ = listening.accept()
            except OSError:
                return
            threading.Thread(target=self.serve_control, args=(client,), daemon=True).start()

    def stdin_loop(self):
        for line in sys.stdin:
            words = line.split()
            if not words:
                continue
            command = {"cmd": words[0]}
            if words[0] == "plug" and len(words) > 1:
                command["path"] = words[1]
            elif words[0] == "unplug" and len(words) > 1:
                command["udid"] = words[1]
            reply = self.answer(command)
            if words[0] == "log" and reply.get("ok"):
                for entry in reply["log"]:
                    print("%4d %s %s %s" % (entry["seq"], entry["udid"] or "-", entry["service"], entry["request"]))
            else:
                print(json.dumps(reply), flush=True)


def bind_unix(path):
    if os.path.exists(path):
        os.unlink(path)
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.bind(path)
    sock.listen(64)
    return sock


def main(argv=None):
    parser = argparse.ArgumentParser(description="Simulated iOS devices behind a private usbmuxd socket.")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--socket", help="path of the usbmuxd Unix socket to create")
    where.add_argument("--tcp", type=int, help="serve usbmuxd on 127.0.0.1:PORT instead")
    parser.add_argument("--device", action="append", default=[], help="a device script (JSON); repeatable")
    parser.add_argument("--control", help="path of the control socket (default: SOCKET.control)")
    parser.add_argument("--log", help="append every request to this file as JSON lines")
    parser.add_argument("--timeout", type=float, default=0, help="end after this many seconds (0: never)")
    parser.add_argument("--parent", type=int, default=0, help="end when the process with this id ends")
    parser.add_argument("--verbose", action="store_true", help="print each request on standard error")
    args = parser.parse_args(argv)

    services.load_all()
    simulator = Simulator(args)

    if args.socket:
        usbmux_socket = bind_unix(args.socket)
        address = "UNIX:" + args.socket
    else:
        usbmux_socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        usbmux_socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        usbmux_socket.bind(("127.0.0.1", args.tcp))
        usbmux_socket.listen(64)
        address = "127.0.0.1:%d" % usbmux_socket.getsockname()[1]
    control_path = args.control or ((args.socket or "/tmp/morvath-simulator-%d" % os.getpid()) + ".control")
    control_socket = bind_unix(control_path)

    for path in args.device:
        simulator.handle({"cmd": "plug", "path": path})

    threading.Thread(target=serve_forever, args=(simulator.usbmux, usbmux_socket), daemon=True).start()
    threading.Thread(target=simulator.control_loop, args=(control_socket,), daemon=True).start()
    threading.Thread(target=simulator.stdin_loop, daemon=True).start()

    print("ready USBMUXD_SOCKET_ADDRESS=%s control=%s" % (address, control_path), flush=True)
    started = time.monotonic()
    try:
        while not simulator.quit.wait(0.2):
            if args.timeout and time.monotonic() - started > args.timeout:
                print("device simulator: time limit reached", file=sys.stderr)
                break
            if args.parent and not os.path.exists("/proc/%d" % args.parent):
                break
    except KeyboardInterrupt:
        pass
    finally:
        usbmux_socket.close()
        control_socket.close()
        for path in (args.socket, control_path):
            if path and os.path.exists(path):
                os.unlink(path)
    return 0
