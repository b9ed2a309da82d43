#!/usr/bin/python3
"""Every #include "..." of the program's sources against the folder matrix of docs/architecture.md.

A file belongs to the longest folder of the matrix its path starts with, a file at the root to
MorvathMain; it may include its own folder and the folders its row names. The matrix itself must
have no cycle. Tests, benchmarks and fuzz targets may include anything and are not read.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
UNCHECKED = {"tests", "bench", "fuzz", "docs", "scripts", "resources", "cmake"}
ROOT_NODE = "MorvathMain"


def read_matrix():
    text = open(os.path.join(ROOT, "docs", "architecture.md"), encoding="utf-8").read()
    block = re.search(r"<!-- include-matrix -->(.*?)<!-- /include-matrix -->", text, re.S)
    if not block:
        sys.exit("docs/architecture.md has no include matrix")
    matrix = {}
    for line in block.group(1).splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not cells[0].startswith("`"):
            continue
        folder = re.findall(r"`([^`]+)`", cells[0])[0]
        matrix[folder] = set(re.findall(r"`([^`]+)`", cells[1]))
    return matrix


def check_acyclic(matrix):
    state = {}

    def visit(node, path):
        if state.get(node) == "done":
            return None
        if state.get(node) == "open":
            return path + [node]
        state[node] = "open"
        for target in sorted(matrix.get(node, ())):
            cycle = visit(target, path + [node])
            if cycle:
                return cycle
        state[node] = "done"
        return None

    for node in sorted(matrix):
        cycle = visit(node, [])
        if cycle:
            return cycle
    return None


def owner(path, folders):
    best = None
    for folder in folders:
        if folder != ROOT_NODE and path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    if best is None and "/" not in path:
        return ROOT_NODE
    return best


def main():
    matrix = read_matrix()
    problems = []
    for folder, targets in matrix.items():
        for target in targets - set(matrix):
            problems.append(f"matrix: {folder} names {target}, which has no row")
    cycle = check_acyclic(matrix)
    if cycle:
        problems.append("matrix: cycle " + " -> ".join(cycle))
    checked = 0
    for directory, subdirectories, files in os.walk(ROOT):
        relative = os.path.relpath(directory, ROOT)
        top = relative.split(os.sep)[0]
        if relative != "." and (top in UNCHECKED or top.startswith(("build", "."))):
            subdirectories[:] = []
            continue
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".c")):
                continue
            path = os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/")
            source = owner(path, matrix)
            if source is None:
                problems.append(f"{path}: its folder has no row in the matrix")
                continue
            text = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()
            for number, line in enumerate(text.splitlines(), 1):
                match = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
                if not match:
                    continue
                included = match.group(1)
                if not os.path.isfile(os.path.join(ROOT, included)):
                    problems.append(f"{path}:{number}: \"{included}\" is not a path from the source root")
                    continue
                checked += 1
                target = owner(included, matrix)
                if target is None:
                    problems.append(f"{path}:{number}: \"{included}\" lies in no folder of the matrix")
                elif target != source and target not in matrix[source]:
                    problems.append(f"{path}:{number}: {source} may not include {target} (\"{included}\")")
    for problem in problems:
        print(problem)
    if not checked:
        print("no include was checked")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
