#!/usr/bin/env python3
"""Self-test of check-layers.py: runs it on small made-up source trees, with a made-up Qt
include folder, and checks what it reports."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers.py")

QT_HEADERS = ["QtCore/QString", "QtCore/qstring.h", "QtGui/QIcon", "QtWidgets/QWidget"]

CLEAN = {
    "CMakeLists.txt": "add_library(corvalis_core STATIC)\n"
    "target_link_libraries(corvalis_core PUBLIC Qt6::Core SQLite::SQLite3)\n"
    "add_library(corvalis_gui STATIC)\n"
    "target_link_libraries(corvalis_gui PUBLIC corvalis_core Qt6::Widgets)\n",
    "store/CMakeLists.txt": "target_sources(corvalis_core PRIVATE catalogue.h catalogue.cpp)\n"
    "if(CORVALIS_GUI)\n    target_sources(corvalis_gui PRIVATE disks_window.cpp)\nendif()\n",
    "platform/folders.h": "#include <QString>\n",
    "store/catalogue.h": '#include "platform/folders.h"\n#include <qstring.h>\n',
    "store/catalogue.cpp": '#include "store/catalogue.h"\n',
    "store/disks_window.cpp": '#include "store/catalogue.h"\n#include <QWidget>\n',
    "widgets/icons.h": "#include <QtGui/QIcon>\n",
    "mainwindow/main_window.cpp": '#include "widgets/icons.h"\n#include "store/catalogue.h"\n',
}


def run_checker(files):
    with tempfile.TemporaryDirectory() as tmp:
        qt = os.path.join(tmp, "qt")
        for header in QT_HEADERS:
            os.makedirs(os.path.join(qt, os.path.dirname(header)), exist_ok=True)
            open(os.path.join(qt, header), "w").close()
        src = os.path.join(tmp, "src")
        for path, text in files.items():
            os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(src, path), "w", encoding="utf-8") as fh:
                fh.write(text)
        done = subprocess.run(
            [sys.executable, CHECKER, "--src", src, "--qt-headers", qt],
            capture_output=True,
            text=True,
        )
        return done.returncode, done.stdout.splitlines()


class CheckLayers(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run_checker(CLEAN), (0, []))

    def test_three_folder_cycle_is_found(self):
        # No two of the folders include each other; only the ring closes.
        tree = dict(CLEAN)
        tree["widgets/icons.cpp"] = '#include "launcher/launcher_window.h"\n'
        tree["launcher/launcher_window.h"] = '#include "mainwindow/main_window.h"\n'
        tree["mainwindow/main_window.h"] = "\n"
        code, out = run_checker(tree)
        self.assertEqual(code, 1)
        self.assertEqual(len(out), 1, out)
        self.assertIn("folders launcher -> mainwindow -> widgets -> launcher", out[0])
        self.assertIn("widgets/icons.cpp -> launcher/launcher_window.h", out[0])

    def test_core_file_with_gui_includes_is_found(self):
        cases = [
            ("<QWidget>", "QWidget"),
            ("<QtGui/QIcon>", "QtGui/QIcon"),
            ("<QtGui>", "QtGui"),
        ]
        for include, shown in cases:
            with self.subTest(include=include):
                tree = dict(CLEAN)
                tree["store/drive_icons.h"] = f"#include {include}\n"
                code, out = run_checker(tree)
                self.assertEqual(code, 1)
                self.assertEqual(out, [f"store/drive_icons.h: core file includes GUI header <{shown}>"])

    def test_core_file_including_a_gui_header_of_its_own_folder_is_found(self):
        # The header is named as core but draws: whoever includes it from the core is wrong too.
        tree = dict(CLEAN)
        tree["store/drive_icons.h"] = "#include <QIcon>\n"
        tree["store/catalogue.cpp"] += '#include "store/drive_icons.h"\n'
        code, out = run_checker(tree)
        self.assertEqual(code, 1)
        self.assertIn(
            "store/catalogue.cpp: core file includes GUI or front-end header store/drive_icons.h",
            out,
        )

    def test_core_library_linking_or_building_gui_is_found(self):
        tree = dict(CLEAN)
        tree["CMakeLists.txt"] += "target_link_libraries(corvalis_core PRIVATE Qt6::Gui)\n"
        tree["store/CMakeLists.txt"] += "target_sources(corvalis_core PRIVATE disks_window.cpp)\n"
        code, out = run_checker(tree)
        self.assertEqual(code, 1)
        self.assertEqual(
            out,
            [
                "corvalis_core links the GUI module Qt6::Gui",
                "corvalis_core builds GUI or front-end file store/disks_window.cpp",
            ],
        )


if __name__ == "__main__":
    unittest.main()
