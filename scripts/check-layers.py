#!/usr/bin/env python3
"""Fails when an #include goes against the layers of src/.

Core files (everything but windows, models, the window folders and the front ends) may include
only core headers of their own folder or of a lower layer. No two folders of src/ may include
each other, whatever their files are."""
import os
import re
import sys

# Lower numbers sit lower; folders on one level are siblings and never include each other.
CORE_LEVELS = {
    "platform": 0,
    "config": 1,
    "store": 2,
    "readers": 3,
    "cataloguing": 4,
    "browse": 5,
    "editing": 6,
    "playlists": 6,
    "reports": 6,
}
# Folders that hold only windows, and the programs' front ends.
GUI_FOLDERS = {"mainwindow", "widgets", "launcher"}
FRONT_FOLDERS = {"cli", "shellext"}
# Files of a core folder that link more than QtCore (the audio layer over Qt Multimedia).
OUTSIDE_CORE = {"editing/audio.h", "editing/audio.cpp"}
# The report renderer (QtGui, no widgets): outside the core, but it may include only core
# headers and its own, never a window.
RENDER = {"reports/render.h", "reports/render.cpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def is_core(path):
    folder, name = path.split("/", 1) if "/" in path else ("", path)
    stem = os.path.splitext(os.path.basename(name))[0]
    if folder not in CORE_LEVELS or path in OUTSIDE_CORE or path in RENDER:
        return False
    return not (stem.endswith("_window") or stem.endswith("_model"))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    problems = []
    edges = {}
    for dirpath, _, files in os.walk(root):
        for f in sorted(files):
            if not f.endswith((".h", ".cpp")):
                continue
            full = os.path.join(dirpath, f)
            path = os.path.relpath(full, root).replace(os.sep, "/")
            folder = path.split("/")[0]
            with open(full, encoding="utf-8") as fh:
                includes = INCLUDE.findall(fh.read())
            for inc in includes:
                if "/" not in inc:
                    continue
                target = inc.split("/")[0]
                if target != folder:
                    edges.setdefault((folder, target), []).append(f"{path} -> {inc}")
                if path in RENDER:
                    if not is_core(inc) and inc not in RENDER:
                        problems.append(f"{path}: the renderer includes GUI header {inc}")
                    continue
                if not is_core(path):
                    continue
                if not is_core(inc):
                    problems.append(f"{path}: core file includes GUI or front-end header {inc}")
                elif target != folder and CORE_LEVELS[target] >= CORE_LEVELS[folder]:
                    problems.append(f"{path}: includes {inc} from a layer not below its own")
    for (a, b), uses in sorted(edges.items()):
        if a < b and (b, a) in edges:
            problems.append(f"folders {a} and {b} include each other: {uses[0]}; {edges[(b, a)][0]}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
