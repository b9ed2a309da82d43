#!/usr/bin/python3
"""A stand-in for the desktop backup helper: started as "NAME --pipe PATH" like the real one, it
connects to the program's channel, keeps the request it got (request.bin, the length field and
the text) and answers as script.json beside it says:

  {"connect": true, "delay": 0, "replies": [reply...]}

A reply is {"progress": n}, {"error": "code text"}, {"finished": true}, {"text": "raw text"},
optionally with "length" (the length field sent in place of the text's own), or {"sleep": s}.
After the last reply it ends."""

import json
import os
import socket
import struct
import sys
import time

PLIST = ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
         '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n%s\n</plist>')


def exact(sock, count):
    data = b""
    while len(data) < count:
        part = sock.recv(count - len(data))
        if not part:
            raise EOFError
        data += part
    return data


def main():
    folder = os.path.dirname(os.path.abspath(sys.argv[0]))
    with open(os.path.join(folder, "script.json")) as f:
        script = json.load(f)
    if len(sys.argv) != 3 or sys.argv[1] != "--pipe":
        sys.exit(2)
    time.sleep(script.get("delay", 0))
    if not script.get("connect", True):
        sys.exit(0)
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(sys.argv[2])
    head = exact(sock, 4)
    (length,) = struct.unpack("<I", head)
    body = exact(sock, length)
    with open(os.path.join(folder, "request.bin"), "wb") as f:
        f.write(head + body)
    for reply in script.get("replies", []):
        if "sleep" in reply:
            time.sleep(reply["sleep"])
            continue
        if "progress" in reply:
            text = PLIST % ("<dict>\n<key>AMSBackupPercentageKey</key>\n<integer>%s</integer>\n</dict>" % reply["progress"])
        elif "error" in reply:
            text = PLIST % ("<dict>\n<key>errorCode</key>\n<integer>%s</integer>\n</dict>" % reply["error"])
        elif "finished" in reply:
            text = PLIST % "<dict/>"
        else:
            text = reply["text"]
        data = text.encode("utf-8")
        sock.sendall(struct.pack("<I", reply.get("length", len(data))) + data)
    sock.close()


main()
