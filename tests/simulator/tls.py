"""TLS as a device speaks it: lockdownd's sessions and the services started with EnableServiceSSL.

The device is the TLS server and shows its device certificate; the host shows a certificate of its
pair record, which must be signed by (or be) the root certificate the device got when it was
paired. A host with another pair record fails the handshake, as it does with a real device.

TlsStream works on memory buffers (ssl.MemoryBIO) rather than ssl.SSLSocket so that a session can
end in the middle of a connection: after StopSession lockdownd goes on in the clear without sending
a close_notify of its own, and the host may or may not have sent one.
"""

import os
import ssl
import tempfile
import threading

import framing

PAIRING_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pairing")


def pairing_file(name):
    return os.path.join(PAIRING_FOLDER, name)


def read_pairing_file(name):
    with open(pairing_file(name), "rb") as source:
        return source.read()


_context_lock = threading.Lock()
_contexts = {}
_key_files = tempfile.TemporaryDirectory(prefix="morvath-simulator-tls-")


def server_context(device_certificate, root_certificate):
    """A server context that shows device_certificate (PEM, for the device's own key) and accepts
    host certificates signed by root_certificate (PEM); cached, as handshakes are frequent."""
    key = (bytes(device_certificate), bytes(root_certificate))
    with _context_lock:
        context = _contexts.get(key)
        if context is not None:
            return context
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        # Pair records made by the host library may be signed with SHA-1.
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.num_tickets = 0
        # lockdownd speaks TLS up to 1.2 (a refused host certificate ends the handshake itself);
        # the host library offers only TLS 1.0 to devices before iOS 10.
        context.minimum_version = ssl.TLSVersion.TLSv1
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        path = os.path.join(_key_files.name, "device-%d.pem" % len(_contexts))
        with open(path, "wb") as out:
            out.write(key[0])
        context.load_cert_chain(path, pairing_file("device-key.pem"))
        context.verify_mode = ssl.CERT_REQUIRED
        context.load_verify_locations(cadata=key[1].decode("ascii", "replace"))
        _contexts[key] = context
        return context


def looks_like_tls_record(data):
    """A TLS record header (alert or application data, version 3.x) rather than a plist length."""
    return len(data) >= 2 and data[0] in (0x15, 0x17) and data[1] == 0x03


class PlainStream:
    """The connection in the clear again after a TLS session, with the bytes already read."""

    def __init__(self, raw, pending=b""):
        self.raw = raw
        self.pending = pending

    def recv(self, count):
        if self.pending:
            data, self.pending = self.pending[:count], self.pending[count:]
            return data
        return self.raw.recv(count)

    def sendall(self, data):
        self.raw.sendall(data)

    def sendmsg(self, parts):
        data = b"".join(bytes(p) for p in parts)
        self.raw.sendall(data)
        return len(data)

    def settimeout(self, seconds):
        self.raw.settimeout(seconds)

    def shutdown(self, how):
        self.raw.shutdown(how)

    def fileno(self):
        return self.raw.fileno()


class TlsStream:
    """A socket-like object speaking TLS (server side) over raw, which may be a socket or a
    PlainStream. Reads and writes may come from different threads (notification_proxy relays
    while it reads)."""

    tls = True

    def __init__(self, raw, context):
        self.raw = raw
        self._incoming = ssl.MemoryBIO()
        self._outgoing = ssl.MemoryBIO()
        self._session = context.wrap_bio(self._incoming, self._outgoing, server_side=True)
        self._lock = threading.Lock()
        self._send_lock = threading.Lock()
        self._closing = False
        self._plain = None

    def _flush(self):
        with self._send_lock:
            with self._lock:
                data = self._outgoing.read()
            if data:
                framing.send_all(self.raw, data)

    def _fill(self):
        """Reads more bytes of the peer into the session; False at the end of the stream."""
        try:
            data = self.raw.recv(65536)
        except OSError as error:
            raise framing.ConnectionClosed(str(error))
        if not data:
            return False
        with self._lock:
            self._incoming.write(data)
        return True

    def handshake(self):
        """The server's side of the handshake; ConnectionClosed when the host's certificate is
        refused or the host leaves (the alert goes out first)."""
        while True:
            try:
                with self._lock:
                    self._session.do_handshake()
                self._flush()
                return
            except ssl.SSLWantReadError:
                self._flush()
                if not self._fill():
                    raise framing.ConnectionClosed("peer left during the handshake")
            except ssl.SSLError as error:
                try:
                    self._flush()
                except framing.ConnectionClosed:
                    pass
                raise framing.ConnectionClosed("TLS handshake failed: %s" % error)

    def description(self):
        """What the log shows of a session: the protocol and the cipher."""
        with self._lock:
            cipher = self._session.cipher()
            return {"version": self._session.version(), "cipher": cipher[0] if cipher else None}

    def end_session(self):
        """After the reply to StopSession: what follows is in the clear, after the host's
        close_notify if it sends one."""
        self._closing = True

    def _leave_tls(self):
        with self._lock:
            buffered = self._incoming.read()
        while len(buffered) < 5:
            try:
                more = self.raw.recv(65536)
            except OSError as error:
                raise framing.ConnectionClosed(str(error))
            if not more:
                break
            buffered += more
        if looks_like_tls_record(buffered):
            length = 5 + int.from_bytes(buffered[3:5], "big")
            while len(buffered) < length:
                more = self.raw.recv(65536)
                if not more:
                    raise framing.ConnectionClosed("peer left inside a record")
                buffered += more
            with self._lock:
                self._incoming.write(buffered[:length])
                try:
                    self._session.read(1)
                except (ssl.SSLZeroReturnError, ssl.SSLError):
                    pass
            buffered = buffered[length:]
        self._plain = PlainStream(self.raw, buffered)

    def recv(self, count):
        if self._closing and self._plain is None:
            self._leave_tls()
        if self._plain is not None:
            return self._plain.recv(count)
        while True:
            try:
                with self._lock:
                    data = self._session.read(count)
                return data
            except ssl.SSLWantReadError:
                if not self._fill():
                    return b""
            except ssl.SSLZeroReturnError:
                return b""
            except ssl.SSLError as error:
                raise framing.ConnectionClosed("TLS: %s" % error)

    def sendall(self, data):
        if self._plain is not None:
            self._plain.sendall(data)
            return
        with self._send_lock:
            with self._lock:
                try:
                    self._session.write(data)
                except ssl.SSLError as error:
                    raise framing.ConnectionClosed("TLS: %s" % error)
                out = self._outgoing.read()
            framing.send_all(self.raw, out)

    def sendmsg(self, parts):
        data = b"".join(bytes(p) for p in parts)
        self.sendall(data)
        return len(data)

    def settimeout(self, seconds):
        self.raw.settimeout(seconds)

    def shutdown(self, how):
        self.raw.shutdown(how)

    def fileno(self):
        return self.raw.fileno()

    @property
    def in_clear(self):
        return self._plain is not None

    def plain(self):
        """The stream in the clear once the session has ended (for a new session)."""
        if self._plain is None:
            self._leave_tls()
        return self._plain
