"""Turns the JSON of a device script into plist values and back.

JSON has no data, date or real type, so a script writes them as small objects:
  {"$data": "<base64>"}                   bytes
  {"$date": "2024-05-01T10:00:00Z"}       a date
  {"$real": 2.5}                          a real (a bare 2.5 is one too; this keeps 2.0 real)
  {"$png": {"size": 57, "color": "#3366cc"}}  the bytes of a small PNG image (up to 1024 pixels;
                                          with "huge": true a solid one of up to 65535)
  {"$repeat": "text", "count": 100000}    a long string, for damaged or hostile replies
  {"$nested": {"depth": 200000, "binary": false, "request": "GetValue"}}  the bytes of a reply
                                          {"Request": ..., "Result": "Success", "Value": [[[...]]]}
                                          whose value nests depth arrays (for "raw"; plistlib
                                          can't write such depths)
  {"$names": "f", "count": 200000}        a huge folder listing: ".", "..", then f0 ... f199999
Everything else maps as it stands (objects to dicts, arrays to arrays).
"""

import base64
import functools
import datetime
import struct
import zlib


def make_png(size=57, color="#3366cc"):
    """A solid square PNG with a lighter border, enough for an icon that a user can tell apart."""
    size = max(1, min(int(size), 1024))
    color = color.lstrip("#")
    red, green, blue = (int(color[i:i + 2], 16) for i in (0, 2, 4))
    light = bytes((min(255, red + 80), min(255, green + 80), min(255, blue + 80)))
    fill = bytes((red, green, blue))
    border = max(1, size // 10)
    rows = []
    for y in range(size):
        row = bytearray(b"\x00")
        for x in range(size):
            edge = x < border or y < border or x >= size - border or y >= size - border
            row += light if edge else fill
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def nested_reply(depth, binary=False, request="GetValue"):
    """A reply dictionary whose Value is depth arrays, each holding the next, as XML or binary."""
    depth = max(1, int(depth))
    if not binary:
        head = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>Request</key><string>%s</string><key>Result</key><string>Success</string>"
                "<key>Value</key>" % request)
        return (head + "<array>" * depth + "</array>" * depth + "</dict></plist>\n").encode("ascii")
    # Objects: 0 the dict, 1-3 its keys, 4-5 two values, 6.. the arrays (the last one empty).
    objects = [None, b"\x57Request", b"\x56Result", b"\x55Value",
               b"\x5f\x10" + bytes([len(request)]) + request.encode("ascii"), b"\x57Success"]
    first = len(objects)
    objects[0] = b"\xd3" + b"".join(struct.pack(">I", i) for i in (1, 2, 3, 4, 5, first))
    for level in range(depth):
        objects.append(b"\xa1" + struct.pack(">I", first + level + 1) if level + 1 < depth else b"\xa0")
    out = bytearray(b"bplist00")
    offsets = []
    for item in objects:
        offsets.append(len(out))
        out += item
    table = len(out)
    for offset in offsets:
        out += struct.pack(">I", offset)
    out += b"\x00" * 6 + bytes([4, 4]) + struct.pack(">QQQ", len(objects), 0, table)
    return bytes(out)


@functools.lru_cache(maxsize=4)
def make_huge_png(size, color="#3366cc"):
    """A solid square PNG of up to 65535 pixels a side in a few hundred kilobytes: what a hostile
    app's artwork may be (a 16000-pixel one is some 750 KB)."""
    size = max(1, min(int(size), 65535))
    color = color.lstrip("#")
    pixel = bytes(int(color[i:i + 2], 16) for i in (0, 2, 4))
    row = b"\x00" + pixel * size
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(size)) + packer.flush()

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


def from_json(value):
    if isinstance(value, dict):
        if "$data" in value:
            return base64.b64decode(value["$data"])
        if "$date" in value:
            text = value["$date"].replace("Z", "+00:00")
            return datetime.datetime.fromisoformat(text).astimezone(datetime.timezone.utc).replace(tzinfo=None)
        if "$real" in value:
            return float(value["$real"])
        if "$png" in value:
            options = value["$png"] or {}
            if options.get("huge"):
                return make_huge_png(options.get("size", 16000), options.get("color", "#3366cc"))
            return make_png(options.get("size", 57), options.get("color", "#3366cc"))
        if "$nested" in value:
            options = value["$nested"] or {}
            return nested_reply(options.get("depth", 1), options.get("binary", False),
                                options.get("request", "GetValue"))
        if "$repeat" in value:
            return str(value["$repeat"]) * int(value.get("count", 1))
        if "$names" in value:
            prefix = str(value["$names"])
            return [".", ".."] + [prefix + str(n) for n in range(int(value.get("count", 0)))]
        return {str(key): from_json(item) for key, item in value.items()}
    if isinstance(value, list):
        return [from_json(item) for item in value]
    return value


def to_json(value):
    """The JSON form of a received plist, for the request log."""
    if isinstance(value, dict):
        return {str(key): to_json(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [to_json(item) for item in value]
    if isinstance(value, (bytes, bytearray)):
        return {"$data": base64.b64encode(bytes(value)).decode("ascii")}
    if isinstance(value, datetime.datetime):
        return {"$date": value.strftime("%Y-%m-%dT%H:%M:%SZ")}
    return value
