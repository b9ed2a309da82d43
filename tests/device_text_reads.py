#!/usr/bin/python3
"""Texts of device databases are read only through backup/DeviceDatabase.h (CellText, CellUtf8,
ArgumentText): the toolkit's own text reads give an empty text for invalid UTF-8 and end a text
at a NUL, and the library's column text read leaves the bytes undecoded.

Lists every call of a wxSQLite3 result set's or function context's GetString/GetAsString, and of
sqlite3_column_text, in the folders that read device databases. backup/ reads Manifest.db through
its own checked readers (ManifestDb.cpp, Sqlite.cpp) and device/ only the program's own app cache.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
FOLDERS = ["views", "tools", "editors", "media", "backup"]
ALLOWED = {"backup/DeviceDatabase.cpp", "backup/ManifestDb.cpp", "backup/Sqlite.cpp"}
# A member call with an argument (an event's GetString() has none; a list box's goes through ->).
READ = re.compile(r"\.\s*(GetAsString|GetString)\s*\(\s*[^)\s]|\bsqlite3_column_text\s*\(")

problems = []
for folder in FOLDERS:
    for base, _, names in os.walk(os.path.join(ROOT, folder)):
        for name in names:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(base, name)
            relative = os.path.relpath(path, ROOT)
            if relative in ALLOWED:
                continue
            for number, line in enumerate(open(path, encoding="utf-8"), 1):
                if READ.search(line.split("//")[0]):
                    problems.append("%s:%d: %s" % (relative, number, line.strip()))
if problems:
    print("Device texts read past CellText/CellUtf8/ArgumentText (backup/DeviceDatabase.h):")
    print("\n".join(problems))
    sys.exit(1)
