"""Turns the JSON of a device script into plist values and back.

JSON has no data, date or real type, so a script writes them as small objects:
  {"$data": "<base64>"}                   bytes
  {"$date": "2024-05-01T10:00:00Z"}       a date
  {"$real": 2.5}                          a real (a bare 2.5 is one too; this keeps 2.0 real)
  {"$png": {"size": 57, "color": "#3366cc"}}  the bytes of a small PNG image
  {"$repeat": "text", "count": 100000}    a long string, for damaged or hostile replies
  {"$names": "f", "count": 200000}        a huge folder listing: ".", "..", then f0 ... f199999
Everything else maps as it stands (objects to dicts, arrays to arrays).
"""

import base64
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
            return make_png(options.get("size", 57), options.get("color", "#3366cc"))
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
