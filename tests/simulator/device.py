"""One scripted device: what it answers, which failures it injects and what it was asked.

A device script is a JSON object (see docs/device-simulator.md):
  udid           the device's UDID (required)
  values         the global lockdown domain (ProductType, ProductVersion, DeviceName ...)
  domains        other lockdown domains by name, each a dict
  diagnostics    diagnostics_relay answers by request type ("GasGauge": {...})
  apps           installation_proxy records (CFBundleIdentifier, CFBundleDisplayName ...)
  icons          springboard icons by bundle id (a $png or $data value)
  pair_record    fields that replace those of the generated pair record (both the host's copy
                 and what the device trusts)
  host_record    fields that replace those of the host's copy only (a stale or foreign record);
                 "stranger": the host's copy carries another computer's certificates
  paired         false: the host has no pair record and the device trusts no host yet
  errors         injected failures by key, see take()
  settings       per-service knobs (browse_page_size, endless_browse ...)
"""

import copy
import itertools
import threading
import uuid

import tls
from values import from_json

_device_ids = itertools.count(1)


class Device:
    def __init__(self, script, log):
        if not isinstance(script, dict) or not isinstance(script.get("udid"), str) or not script["udid"]:
            raise ValueError("a device script needs a non-empty string 'udid'")
        self.script = script
        self.udid = script["udid"]
        self.device_id = next(_device_ids)
        self.values = from_json(script.get("values", {}))
        self.values.setdefault("UniqueDeviceID", self.udid)
        self.domains = from_json(script.get("domains", {}))
        self.diagnostics = from_json(script.get("diagnostics", {}))
        self.apps = from_json(script.get("apps", []))
        self.icons = from_json(script.get("icons", {}))
        self.settings = dict(script.get("settings", {}))
        self._errors = copy.deepcopy(script.get("errors", {}))
        self._log = log
        self._lock = threading.Lock()
        self._ports = {}
        self._next_port = 49152
        self._connections = set()
        self._observers = set()
        # Set by usbmuxd while the device is plugged in: pulls the cable (services/afc.py's
        # "unplug_at").
        self.pull_cable = None
        host_id = str(uuid.uuid5(uuid.NAMESPACE_URL, "morvath-host/" + self.udid)).upper()
        # The pair record of a computer this device trusts: real certificates (tests/simulator/
        # pairing), so that sessions run over TLS as with a real device.
        self.pair_record = {
            "HostID": host_id,
            "SystemBUID": "MORVATH-SIMULATOR-BUID",
            "HostCertificate": tls.read_pairing_file("host-cert.pem"),
            "HostPrivateKey": tls.read_pairing_file("host-key.pem"),
            "DeviceCertificate": tls.read_pairing_file("device-cert.pem"),
            "RootCertificate": tls.read_pairing_file("root-cert.pem"),
            "RootPrivateKey": tls.read_pairing_file("root-key.pem"),
            "EscrowBag": uuid.uuid5(uuid.NAMESPACE_URL, "morvath-escrow/" + self.udid).bytes * 2,
            "WiFiMACAddress": self.values.get("WiFiAddress", "00:00:00:00:00:00"),
        }
        self.pair_record.update(from_json(script.get("pair_record", {})))
        self.values.setdefault("DevicePublicKey", tls.read_pairing_file("device-public.pem"))
        # The hosts the device trusts, by HostID; Pair adds one, Unpair removes it.
        self.trusted_hosts = {}
        self.paired = script.get("paired", True) is not False
        if self.paired:
            self.trust(self.pair_record)
        # The host's copy, which usbmuxd hands out (None: the host has none).
        self.host_record = None
        if self.paired:
            self.host_record = dict(self.pair_record)
            changes = script.get("host_record", {})
            if changes == "stranger":
                stranger_cert = tls.read_pairing_file("stranger-cert.pem")
                stranger_key = tls.read_pairing_file("stranger-key.pem")
                changes = {"RootCertificate": stranger_cert, "HostCertificate": stranger_cert,
                           "RootPrivateKey": stranger_key, "HostPrivateKey": stranger_key}
            self.host_record.update(from_json(changes))
        self.pair_attempts = 0
        # Seconds the device's clock is ahead of this machine's (idevicedate -s moves it).
        self.clock_offset = 0.0

    # ---- pairing ----
    def trust(self, record):
        with self._lock:
            self.trusted_hosts[record.get("HostID")] = {
                key: record.get(key) for key in ("HostCertificate", "RootCertificate", "DeviceCertificate")}

    def untrust(self, host_id):
        with self._lock:
            return self.trusted_hosts.pop(host_id, None) is not None

    def trusted(self, host_id):
        with self._lock:
            return self.trusted_hosts.get(host_id)

    def tls_context(self, host_id):
        """The server context of a session with a trusted host."""
        host = self.trusted(host_id)
        if host is None:
            return None
        device_certificate = host.get("DeviceCertificate") or tls.read_pairing_file("device-cert.pem")
        return tls.server_context(device_certificate, host.get("RootCertificate") or b"")

    # ---- scripted failures ----
    def take(self, key):
        """The injection scripted for key, or None.

        An entry of "errors" is a string (the Error text, every time) or an object with any of
          error   the Error text to answer with
          times   how many requests it hits (then the request succeeds again)
          raw     {"$data": ...}: these bytes are sent as the reply instead (damaged replies)
          close   true: the connection is closed instead of answering
          value   a replacement value for the reply (a wrong type, a huge list ...)
        Keys are "<service>.<request>" with more parts where a request has a subject, e.g.
        "lockdown.StartSession", "lockdown.GetValue.ProductType",
        "lockdown.StartService.com.apple.mobile.diagnostics_relay", "installation_proxy.Browse".
        """
        with self._lock:
            entry = self._errors.get(key)
            if entry is None:
                return None
            if isinstance(entry, (str, int)):
                return {"error": entry}
            times = entry.get("times")
            if times is not None:
                if times <= 0:
                    return None
                entry["times"] = times - 1
            result = dict(entry)
            if "raw" in result:
                result["raw"] = from_json(result["raw"])
            if "value" in result:
                result["value"] = from_json(result["value"])
            return result

    def set_error(self, key, entry):
        with self._lock:
            if entry is None:
                self._errors.pop(key, None)
            else:
                self._errors[key] = entry

    # ---- the request log ----
    def log(self, service, request, body=None):
        self._log(self.udid, service, request, body)

    # ---- notifications ----
    def add_observer(self, observer):
        with self._lock:
            self._observers.add(observer)

    def remove_observer(self, observer):
        with self._lock:
            self._observers.discard(observer)

    def notify(self, name):
        """The device posts a notification to every notification_proxy connection observing it."""
        with self._lock:
            observers = list(self._observers)
        for observer in observers:
            observer.relay(name)

    # ---- service ports ----
    def open_port(self, service_class, secure_host=None):
        """Reserves a port on which the next connection is handed to service_class; with
        secure_host (a HostID) the connection runs over TLS with that host's pairing."""
        with self._lock:
            port = self._next_port
            self._next_port = 49152 + (self._next_port - 49151) % 16000
            self._ports[port] = (service_class, secure_host)
            return port

    def claim_port(self, port):
        with self._lock:
            return self._ports.pop(port, None)

    def track(self, sock):
        with self._lock:
            self._connections.add(sock)

    def untrack(self, sock):
        with self._lock:
            self._connections.discard(sock)

    def close_connections(self):
        """Unplugging ends every connection to the device, as pulling the cable does."""
        with self._lock:
            connections = list(self._connections)
            self._connections.clear()
            self._ports.clear()
        for sock in connections:
            try:
                sock.shutdown(2)
            except OSError:
                pass
