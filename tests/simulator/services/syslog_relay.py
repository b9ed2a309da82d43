"""com.apple.syslog_relay: the device's system log as a raw byte stream.

The host sends nothing after StartService; the device writes log text for as long as the
connection stays open (real devices put a NUL after each line, which the library drops). The
script's "syslog" object says what the device writes as soon as the host connects, in this order:
  raw       {"$data": ...} or a text: bytes as they stand (broken UTF-8, no line end ...)
  lines     texts, each followed by a line feed (and a NUL with "nul": true)
  generate  {"count": n, "length": l}: n numbered lines of about l bytes each
  close     true: the device closes the connection after writing the above
More bytes follow on command: {"cmd": "syslog_send", "udid", "text" | "data" ({"$data": ...}),
"count"} writes them (count times) to every open capture of the device.

A locked device refuses the service: "errors": {"lockdown.StartService.com.apple.syslog_relay":
{"error": "PasswordProtected", "times": 2}}. The log holds "Capture" when a host connects and
"Closed" (body: bytes written) when the host or the device ended the connection.
"""

import queue
import select
import threading

import framing
from services import Service, control, service
from values import from_json


def _bytes(value):
    value = from_json(value)
    if isinstance(value, str):
        return value.encode("utf-8")
    return bytes(value)


def generated_lines(count, length):
    """Numbered lines as a phone writes them, each about length bytes, ending with a line feed."""
    out = bytearray()
    for number in range(count):
        head = "Jan  2 10:%02d:%02d Phone kernel[0] <Notice>: line %d " % (number // 60 % 60, number % 60, number)
        body = head + "x" * max(0, length - len(head))
        out += body.encode("ascii") + b"\n"
    return bytes(out)


@service("com.apple.syslog_relay")
class SyslogRelay(Service):
    log_name = "syslog_relay"

    def __init__(self, device, sock, name):
        super().__init__(device, sock, name)
        self.pending = queue.Queue()
        self.sent = 0

    def script_bytes(self):
        script = self.device.script.get("syslog") or {}
        out = bytearray()
        if "raw" in script:
            out += _bytes(script["raw"])
        end = b"\n\x00" if script.get("nul") else b"\n"
        for line in script.get("lines", []):
            out += str(line).encode("utf-8") + end
        generate = script.get("generate")
        if generate:
            out += generated_lines(int(generate.get("count", 0)), int(generate.get("length", 80)))
        return bytes(out), bool(script.get("close"))

    def write(self, data):
        framing.send_all(self.sock, data)
        self.sent += len(data)

    def host_left(self):
        """True when the host closed its end (it never sends anything to this service)."""
        readable, _, _ = select.select([self.sock], [], [], 0)
        if not readable:
            return False
        try:
            return self.sock.recv(4096) == b""
        except OSError:
            return True

    def run(self):
        self.log("Capture")
        captures = self.device.__dict__.setdefault("syslog_captures", set())
        lock = self.device.__dict__.setdefault("syslog_lock", threading.Lock())
        with lock:
            captures.add(self)
        try:
            data, close = self.script_bytes()
            if data:
                self.write(data)
            if close:
                return
            while not self.host_left():
                try:
                    self.write(self.pending.get(timeout=0.05))
                except queue.Empty:
                    pass
        except framing.ConnectionClosed:
            pass
        finally:
            with lock:
                captures.discard(self)
            self.log("Closed", {"sent": self.sent})


@control("syslog_send")
def control_send(simulator, command):
    """{"udid", "text" | "data", "count"}: bytes for every open capture of the device."""
    device = simulator.usbmux.find(command.get("udid"))
    if device is None:
        raise ValueError("device %s is not plugged in" % command.get("udid"))
    data = _bytes(command["data"]) if "data" in command else str(command.get("text", "")).encode("utf-8")
    data = data * int(command.get("count", 1))
    lock = device.__dict__.setdefault("syslog_lock", threading.Lock())
    with lock:
        captures = list(device.__dict__.get("syslog_captures", ()))
    for capture in captures:
        capture.pending.put(data)
    return {"captures": len(captures)}
