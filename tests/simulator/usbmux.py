"""The usbmuxd side: the host library's first stop. It lists the plugged devices, pushes
Attached/Detached to listeners, hands out pair records and BUID, and on Connect turns the
connection into a connection to a device port (lockdownd or a started service)."""

import plistlib
import socket
import threading

import framing
import tls
from services import REGISTRY
from services.lockdown import LOCKDOWN_PORT

SYSTEM_BUID = "MORVATH-SIMULATOR-BUID"


def swap16(port):
    """usbmuxd carries the port in network byte order inside a little-endian integer."""
    return ((port & 0xFF) << 8) | ((port >> 8) & 0xFF)


class Usbmux:
    def __init__(self, log):
        self.log = log
        self.devices = {}           # udid -> Device, in plug order
        self.lock = threading.Lock()
        self.listeners = []         # (socket, send lock)
        # The host's pair records by UDID, as usbmuxd keeps them on disk: they outlive a plug.
        self.records = {}

    # ---- devices ----
    def plug(self, device):
        with self.lock:
            if device.udid in self.devices:
                raise ValueError("device %s is already plugged in" % device.udid)
            self.devices[device.udid] = device
            device.pull_cable = lambda udid=device.udid: self.unplug(udid)
            if device.host_record is not None:
                self.records[device.udid] = device.host_record
            else:
                self.records.pop(device.udid, None)
            listeners = list(self.listeners)
        self.log(device.udid, "usbmuxd", "Plug", None)
        for listener in listeners:
            self.push(listener, self.attached_message(device))

    def unplug(self, udid):
        with self.lock:
            device = self.devices.pop(udid, None)
            listeners = list(self.listeners)
        if device is None:
            raise ValueError("device %s is not plugged in" % udid)
        self.log(udid, "usbmuxd", "Unplug", None)
        device.close_connections()
        for listener in listeners:
            self.push(listener, {"MessageType": "Detached", "DeviceID": device.device_id})

    def find(self, udid):
        with self.lock:
            return self.devices.get(udid)

    def by_id(self, device_id):
        with self.lock:
            for device in self.devices.values():
                if device.device_id == device_id:
                    return device
        return None

    def attached_message(self, device):
        return {"MessageType": "Attached", "DeviceID": device.device_id,
                "Properties": {"ConnectionSpeed": 480000000, "ConnectionType": "USB",
                               "DeviceID": device.device_id, "LocationID": 0x14100000 + device.device_id,
                               "ProductID": 0x12A8, "SerialNumber": device.udid,
                               "USBSerialNumber": device.udid.replace("-", "")}}

    def push(self, listener, message):
        sock, send_lock = listener
        with send_lock:
            try:
                framing.write_usbmux_plist(sock, 0, message)
            except framing.ConnectionClosed:
                pass

    # ---- one client connection ----
    def serve(self, sock):
        listener = None
        try:
            while True:
                try:
                    version, message_type, tag, payload = framing.read_usbmux_message(sock)
                except framing.ConnectionClosed:
                    return
                if message_type != framing.USBMUX_MESSAGE_PLIST:
                    # Only the plist protocol is spoken; the library falls back to it.
                    framing.write_usbmux_plist(sock, tag, {"MessageType": "Result", "Number": 6})
                    continue
                try:
                    request = plistlib.loads(payload)
                except Exception:
                    return
                kind = request.get("MessageType")
                if kind == "Listen":
                    listener = (sock, threading.Lock())
                    with listener[1]:
                        framing.write_usbmux_plist(sock, tag, {"MessageType": "Result", "Number": 0})
                    with self.lock:
                        self.listeners.append(listener)
                        current = list(self.devices.values())
                    for device in current:
                        self.push(listener, self.attached_message(device))
                    self.log(None, "usbmuxd", "Listen", None)
                elif kind == "ListDevices":
                    with self.lock:
                        current = list(self.devices.values())
                    framing.write_usbmux_plist(sock, tag, {"DeviceList": [self.attached_message(d) for d in current]})
                elif kind == "ReadBUID":
                    framing.write_usbmux_plist(sock, tag, {"BUID": SYSTEM_BUID})
                elif kind == "ReadPairRecord":
                    udid = request.get("PairRecordID")
                    device = self.find(udid)
                    self.log(udid, "usbmuxd", "ReadPairRecord", None)
                    with self.lock:
                        record = self.records.get(udid)
                    if device is None or record is None or device.take("usbmuxd.ReadPairRecord"):
                        framing.write_usbmux_plist(sock, tag, {"MessageType": "Result", "Number": 2})
                    else:
                        data = plistlib.dumps(record, fmt=plistlib.FMT_XML)
                        framing.write_usbmux_plist(sock, tag, {"PairRecordData": data})
                elif kind == "SavePairRecord":
                    udid = request.get("PairRecordID")
                    self.log(udid, "usbmuxd", "SavePairRecord", None)
                    try:
                        record = plistlib.loads(request.get("PairRecordData") or b"")
                    except Exception:
                        record = None
                    if not isinstance(record, dict) or not udid:
                        framing.write_usbmux_plist(sock, tag, {"MessageType": "Result", "Number": 22})
                    else:
                        with self.lock:
                            self.records[udid] = record
                        framing.write_usbmux_plist(sock, tag, {"MessageType": "Result", "Number": 0})
                elif kind == "DeletePairRecord":
                    udid = request.get("PairRecordID")
                    self.log(udid, "usbmuxd", "DeletePairRecord", None)
                    with self.lock:
                        found = self.records.pop(udid, None) is not None
                    framing.write_usbmux_plist(sock, tag, {"MessageType": "Result", "Number": 0 if found else 2})
                elif kind == "Connect":
                    if self.connect(sock, tag, request):
                        return  # the device service owned the socket and has finished with it
                else:
                    framing.write_usbmux_plist(sock, tag, {"MessageType": "Result", "Number": 1})
        except framing.ConnectionClosed:
            return
        finally:
            if listener is not None:
                with self.lock:
                    if listener in self.listeners:
                        self.listeners.remove(listener)
            try:
                sock.close()
            except OSError:
                pass

    def connect(self, sock, tag, request):
        """Connect: True when the socket was handed to a device port (and is done)."""
        device = self.by_id(request.get("DeviceID"))
        port = swap16(int(request.get("PortNumber", 0)))
        if device is None:
            framing.write_usbmux_plist(sock, tag, {"MessageType": "Result", "Number": 2})
            return False
        secure_host = None
        if port == LOCKDOWN_PORT:
            lockdown = REGISTRY["com.apple.mobile.lockdown"]
            factory = lambda dev, s: lockdown(dev, s, "com.apple.mobile.lockdown")
        else:
            factory, secure_host = device.claim_port(port) or (None, None)
        if factory is None or device.take("usbmuxd.Connect.%d" % port):
            framing.write_usbmux_plist(sock, tag, {"MessageType": "Result", "Number": 3})
            return False
        framing.write_usbmux_plist(sock, tag, {"MessageType": "Result", "Number": 0})
        device.track(sock)
        try:
            stream = sock
            if secure_host is not None:
                # A service started with EnableServiceSSL: TLS from the first byte.
                context = device.tls_context(secure_host)
                if context is None:
                    return True
                stream = tls.TlsStream(sock, context)
                try:
                    stream.handshake()
                except framing.ConnectionClosed as error:
                    device.log("tls", "Refused", {"port": port, "reason": str(error)})
                    return True
                device.log("tls", "Service", dict(stream.description(), port=port))
            factory(device, stream).run()
        finally:
            device.untrack(sock)
        return True


def serve_forever(usbmux, listening):
    while True:
        try:
            client, _ = listening.accept()
        except OSError:
            return
        client.setsockopt(socket.SOL_SOCKET, socket.SO_KEEPALIVE, 1)
        threading.Thread(target=usbmux.serve, args=(client,), daemon=True).start()
