#!/usr/bin/env python3
"""Fails when an #include or a link goes against the layers of src/.

Core files (everything but windows, models, the window folders and the front ends) may include
only core headers of their own folder or of a lower layer, and no header of a Qt module that
draws or shows (Qt GUI, Qt Widgets and the modules built on them): a file that includes one is
GUI code, whatever its name, and a file named as core that does is an error. The core library
links no such module and builds no GUI file. No folders of src/ may include each other, directly
or round a longer cycle, whatever their files are.

Usage: check-layers.py [--src DIR] [--qt-headers DIR]; the Qt headers are found with qtpaths6
when not given."""
import argparse
import glob
import os
import re
import subprocess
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
# Qt modules whose headers make a file GUI code and which the core library never links.
GUI_MODULES = {
    "QtGui",
    "QtWidgets",
    "QtPrintSupport",
    "QtCharts",
    "QtOpenGL",
    "QtOpenGLWidgets",
    "QtMultimediaWidgets",
    "QtSvg",
    "QtSvgWidgets",
}
CORE_TARGET = "corvalis_core"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
CMAKE_CALL = re.compile(r"\b(add_library|target_sources|target_link_libraries)\s*\(([^)]*)\)")
CMAKE_COMMENT = re.compile(r"#[^\n]*")


def core_by_name(path):
    folder, name = path.split("/", 1) if "/" in path else ("", path)
    stem = os.path.splitext(os.path.basename(name))[0]
    if folder not in CORE_LEVELS or path in OUTSIDE_CORE or path in RENDER:
        return False
    return not (stem.endswith("_window") or stem.endswith("_model"))


def find_qt_headers():
    for tool in ("qtpaths6", "qtpaths", "qmake6"):
        try:
            out = subprocess.run(
                [tool, "-query", "QT_INSTALL_HEADERS"], capture_output=True, text=True, check=True
            ).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            continue
        if os.path.isdir(os.path.join(out, "QtCore")):
            return out
    return None


def gui_headers(qt_root):
    """Every header a GUI module installs, by the name an #include gives it."""
    names = set()
    for module in GUI_MODULES:
        folder = os.path.join(qt_root, module)
        if not os.path.isdir(folder):
            continue
        names.add(module)
        for entry in os.listdir(folder):
            names.add(entry)
            names.add(f"{module}/{entry}")
    return names


def read_cmake(src):
    """The core library's sources (paths under src/) and the Qt modules it links."""
    sources, links = set(), set()
    for listfile in glob.glob(os.path.join(src, "**", "CMakeLists.txt"), recursive=True):
        base = os.path.relpath(os.path.dirname(listfile), src).replace(os.sep, "/")
        with open(listfile, encoding="utf-8") as fh:
            text = CMAKE_COMMENT.sub("", fh.read())
        for command, args in CMAKE_CALL.findall(text):
            words = args.split()
            if not words or words[0] != CORE_TARGET:
                continue
            if command == "target_link_libraries":
                links.update(w for w in words[1:] if w.startswith("Qt6::"))
            else:
                for w in words[1:]:
                    if w.endswith((".h", ".cpp")) and "$" not in w:
                        sources.add(os.path.normpath(os.path.join(base, w)).replace(os.sep, "/"))
    return sources, links


def find_cycle(graph, nodes):
    """A shortest cycle through the first of nodes (one strongly connected set)."""
    start = min(nodes)
    paths = {start: [start]}
    queue = [start]
    while queue:
        here = queue.pop(0)
        for nxt in sorted(graph.get(here, ())):
            if nxt == start:
                return paths[here] + [start]
            if nxt in nodes and nxt not in paths:
                paths[nxt] = paths[here] + [nxt]
                queue.append(nxt)
    return [start]


def cycles(graph):
    """Strongly connected sets of more than one folder (Tarjan's algorithm)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = set()
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.add(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(group)

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def check(src, qt_root):
    gui_names = gui_headers(qt_root)
    files = {}
    for dirpath, _, names in os.walk(src):
        for f in sorted(names):
            if f.endswith((".h", ".cpp")):
                full = os.path.join(dirpath, f)
                with open(full, encoding="utf-8") as fh:
                    text = fh.read()
                path = os.path.relpath(full, src).replace(os.sep, "/")
                files[path] = (INCLUDE.findall(text), SYSTEM_INCLUDE.findall(text))

    def drawn_with(path):
        return [h for h in files.get(path, ((), ()))[1] if h in gui_names]

    def is_core(path):
        return core_by_name(path) and not drawn_with(path)

    problems = []
    edges = {}
    for path, (includes, _) in sorted(files.items()):
        folder = path.split("/")[0]
        if core_by_name(path):
            for header in drawn_with(path):
                problems.append(f"{path}: core file includes GUI header <{header}>")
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
            if not core_by_name(path):
                continue
            if not is_core(inc):
                problems.append(f"{path}: core file includes GUI or front-end header {inc}")
            elif target != folder and CORE_LEVELS[target] >= CORE_LEVELS[folder]:
                problems.append(f"{path}: includes {inc} from a layer not below its own")

    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    for group in cycles(graph):
        ring = find_cycle(graph, group)
        uses = "; ".join(edges[(a, b)][0] for a, b in zip(ring, ring[1:]))
        problems.append(f"folders {' -> '.join(ring)} include each other: {uses}")

    sources, links = read_cmake(src)
    for lib in sorted(links):
        if "Qt" + lib.split("::", 1)[1] in GUI_MODULES:
            problems.append(f"{CORE_TARGET} links the GUI module {lib}")
    for path in sorted(sources):
        if path in files and not is_core(path):
            problems.append(f"{CORE_TARGET} builds GUI or front-end file {path}")
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks the layers of src/.")
    parser.add_argument("--src", default=os.path.join(here, "..", "src"))
    parser.add_argument("--qt-headers", help="Qt's include folder (default: from qtpaths6)")
    args = parser.parse_args()
    qt_root = args.qt_headers or find_qt_headers()
    if not qt_root or not os.path.isdir(os.path.join(qt_root, "QtGui")):
        print("check-layers: Qt's GUI headers not found; give --qt-headers", file=sys.stderr)
        return 2
    problems = check(os.path.abspath(args.src), qt_root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
