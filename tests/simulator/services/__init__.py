"""The simulated device services, one module per service.

Adding a service:
  1. write services/<name>.py with a class derived from Service (raw framing) or PlistService
     (length-prefixed plists) and decorate it with @service("com.apple.<name>", ...aliases);
  2. add the module's name to MODULES below.
lockdownd's StartService looks the requested name up in REGISTRY; a name that no module
registered is answered with the error "InvalidService".

A service module may add control-socket commands: control("name")(function) registers
function(simulator, command) for {"cmd": "name", ...}; it returns the reply's fields (a dict).
"""

import time
import importlib

import framing
from values import to_json

REGISTRY = {}
CONTROL = {}
MODULES = ["lockdown", "diagnostics_relay", "notification_proxy", "installation_proxy",
           "springboard", "mobilebackup2", "afc", "house_arrest", "crashreportmover",
           "crashreportcopymobile", "syslog_relay"]


def service(*names):
    def register(cls):
        for name in names:
            REGISTRY[name] = cls
        cls.service_names = names
        return cls
    return register


def control(name):
    def register(function):
        CONTROL[name] = function
        return function
    return register


def load_all():
    for module in MODULES:
        importlib.import_module("services." + module)


class Service:
    """One connection to a service of a device. run() serves it until the peer leaves."""

    # The name in the request log; the first registered name by default.
    log_name = None

    def __init__(self, device, sock, name):
        self.device = device
        self.sock = sock
        self.name = name
        self.log_name = self.log_name or name

    def run(self):
        raise NotImplementedError

    def log(self, request, body=None):
        self.device.log(self.log_name, request, to_json(body) if body is not None else None)


class PlistService(Service):
    """A service that speaks length-prefixed plists: each request is a dict, handled by the
    method named on_<value of request_key>; the method returns the reply (or None for none)."""

    request_key = "Request"
    binary_replies = False

    def run(self):
        while True:
            try:
                message = framing.read_plist_message(self.sock)
            except framing.ConnectionClosed:
                return
            if not isinstance(message, dict):
                self.log("<not a dict>", message)
                return
            command = message.get(self.request_key)
            self.log(str(command), message)
            handler = getattr(self, "on_" + str(command), None)
            reply = handler(message) if handler else self.unknown(message)
            if reply is not None and not self.send(reply):
                return
            # What a request changes on the connection once it is answered (lockdownd's TLS).
            after, self.after_reply = getattr(self, "after_reply", None), None
            if after is not None:
                after()
            if getattr(self, "closing", False):
                return

    def unknown(self, message):
        return {self.request_key: message.get(self.request_key), "Error": "UnknownRequest"}

    def send(self, reply):
        """Sends a reply; False when the connection is gone."""
        try:
            framing.write_plist_message(self.sock, reply, self.binary_replies)
            return True
        except framing.ConnectionClosed:
            return False

    def send_raw(self, data):
        try:
            framing.write_raw_plist_message(self.sock, data)
            return True
        except framing.ConnectionClosed:
            return False

    def injected(self, key, reply_base):
        """Applies the injection scripted for key: returns (handled, reply).

        handled is True when the injection replaced the normal answer; reply is then what to
        send (None when raw bytes were sent or the connection is to close)."""
        injection = self.device.take(key)
        if injection is None:
            return False, None
        if injection.get("delay"):
            # A slow device: the answer (the injected one or the normal one) comes late.
            time.sleep(float(injection["delay"]))
        if injection.get("close"):
            self.closing = True
            return True, None
        if "raw" in injection:
            self.send_raw(injection["raw"])
            return True, None
        if "error" in injection:
            reply = dict(reply_base)
            reply.update(self.error_reply(injection["error"]))
            return True, reply
        return False, None

    def error_reply(self, error):
        return {"Error": error}
