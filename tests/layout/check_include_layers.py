#!/usr/bin/env python3
"""Includes point down.

Inside src/tessary, series/ and maps/ include nothing of window/ or dialogs/, and utils/ nothing of
dialogs/; log/ (the logger) includes no folder of the extension. src/host/ keeps its files in its
role folders (fileio/, python/, plot/, kit/), with at most a few shared files at its top.

Usage: check_include_layers.py <repository root>. Prints every include that points up and exits 1
when there is one.
"""
import os
import re
import sys

FORBIDDEN = {
    "series": ("window/", "dialogs/"),
    "maps": ("window/", "dialogs/"),
    "utils": ("dialogs/",),
    "log": ("window/", "dialogs/", "series/", "maps/", "panels/", "views/", "utils/"),
}
HOST_ROLES = {"fileio", "python", "plot", "kit"}
HOST_TOP_FILES_ALLOWED = 3
INCLUDE = re.compile(r'^\s*#\s*include\s+"(?:tessary/)?([^"]+)"', re.M)


def main(root):
    problems = []
    tessary = os.path.join(root, "src", "tessary")
    for folder, banned in FORBIDDEN.items():
        for dirpath, _, files in os.walk(os.path.join(tessary, folder)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as source:
                    for included in INCLUDE.findall(source.read()):
                        if included.startswith(banned):
                            problems.append(f"{os.path.relpath(path, root)} includes {included}")
    host = os.path.join(root, "src", "host")
    top = [n for n in os.listdir(host) if n.endswith((".h", ".cpp"))]
    if len(top) > HOST_TOP_FILES_ALLOWED:
        problems.append(f"src/host/ holds {len(top)} files at its top (at most {HOST_TOP_FILES_ALLOWED}): "
                        "move them into their role folder")
    for name in os.listdir(host):
        if os.path.isdir(os.path.join(host, name)) and name not in HOST_ROLES:
            problems.append(f"src/host/{name}/ is no role folder ({', '.join(sorted(HOST_ROLES))})")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
