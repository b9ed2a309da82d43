"""Wire framing shared by the simulated daemon and services.

usbmuxd speaks a 16-byte little-endian header (length, version, message type, tag) followed by
an XML plist; lockdownd and most device services speak a 4-byte big-endian length followed by a
plist. Every read is bounded: a peer that sends a silly length or stops mid-message ends the
connection instead of holding a thread forever.
"""

import plistlib
import socket
import struct

USBMUX_HEADER = struct.Struct("<IIII")
USBMUX_PLIST_VERSION = 1
USBMUX_MESSAGE_PLIST = 8
USBMUX_MESSAGE_RESULT = 1

# Far above anything a host sends to these services; protects the simulator from a broken peer.
MAX_MESSAGE = 64 * 1024 * 1024


class ConnectionClosed(Exception):
    """The peer closed the connection or broke the framing."""


def recv_exact(sock, count):
    """Reads exactly count bytes or raises ConnectionClosed."""
    chunks = []
    remaining = count
    while remaining > 0:
        try:
            chunk = sock.recv(min(remaining, 1 << 20))
        except (OSError, socket.timeout) as error:
            raise ConnectionClosed(str(error))
        if not chunk:
            raise ConnectionClosed("peer closed")
        chunks.append(chunk)
        remaining -= len(chunk)
    return b"".join(chunks)


def send_all(sock, data):
    try:
        sock.sendall(data)
    except OSError as error:
        raise ConnectionClosed(str(error))


def read_usbmux_message(sock):
    """Returns (version, message type, tag, payload bytes)."""
    length, version, message, tag = USBMUX_HEADER.unpack(recv_exact(sock, USBMUX_HEADER.size))
    if length < USBMUX_HEADER.size or length > MAX_MESSAGE:
        raise ConnectionClosed("bad usbmux length %d" % length)
    return version, message, tag, recv_exact(sock, length - USBMUX_HEADER.size)


def write_usbmux_plist(sock, tag, value):
    payload = plistlib.dumps(value, fmt=plistlib.FMT_XML)
    header = USBMUX_HEADER.pack(USBMUX_HEADER.size + len(payload), USBMUX_PLIST_VERSION,
                                USBMUX_MESSAGE_PLIST, tag)
    send_all(sock, header + payload)


def read_plist_message(sock):
    """One length-prefixed plist (XML or binary) from a service connection."""
    (length,) = struct.unpack(">I", recv_exact(sock, 4))
    if length > MAX_MESSAGE:
        raise ConnectionClosed("bad plist length %d" % length)
    data = recv_exact(sock, length)
    try:
        return plistlib.loads(data)
    except Exception as error:  # plistlib raises several kinds for damaged input
        raise ConnectionClosed("unreadable plist: %s" % error)


def encode_plist(value, binary=False):
    return plistlib.dumps(value, fmt=plistlib.FMT_BINARY if binary else plistlib.FMT_XML)


def write_plist_message(sock, value, binary=False):
    write_raw_plist_message(sock, encode_plist(value, binary))


def write_raw_plist_message(sock, data):
    """Sends bytes as one length-prefixed message, whatever they hold (scripted damage)."""
    send_all(sock, struct.pack(">I", len(data)) + data)
