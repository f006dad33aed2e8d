#!/usr/bin/env python3
"""Makes a manual page from its scdoc template: @VERSION@ and @DATADIR@ filled in, and the
COMMANDS section written from the commands' help texts (src/cli/help.txt), so the manual and
--help agree. scdoc turns it into roff, dated by SOURCE_DATE_EPOCH; the page is gzipped without
a time stamp.

    make-man.py HELP TEMPLATE OUTPUT.gz VERSION DATADIR DATE_EPOCH
"""
import gzip
import os
import re
import subprocess
import sys


def escape(text):
    return re.sub(r"([\\*_%])", r"\\\1", text)


def term(text):
    # Options and verbs in bold, placeholders (FILE, N, LIST) underlined.
    words = []
    for word in text.split(" "):
        bare = word.rstrip(",")
        tail = word[len(bare):]
        if re.fullmatch(r"[A-Z][A-Z0-9_.]*", bare):
            words.append("_" + escape(bare) + "_" + tail)
        elif bare:
            words.append("*" + escape(bare) + "*" + tail)
    return " ".join(words)


def commands(source):
    sections = []
    for block in re.split(r"^@@ ", source, flags=re.M)[1:]:
        lines = block.rstrip("\n").split("\n")
        name, summary, body = lines[0].strip(), lines[1].strip(), lines[2:]
        out = [f"## {name}", "", escape(summary[0].upper() + summary[1:]) + "."]
        i = 0
        while i < len(body):
            line = body[i]
            if not line.strip():
                i += 1
                continue
            if line.startswith("Usage: "):
                usage = [line[len("Usage: "):]]
                i += 1
                while i < len(body) and body[i].startswith(" ") and body[i].strip():
                    usage.append(body[i].strip() if body[i].lstrip().startswith("corvalis-cli")
                                 else "    " + body[i].strip())
                    i += 1
                out += ["", "```"] + usage + ["```"]
                continue
            if line.startswith("  ") and not line.startswith("   "):
                parts = re.split(r"\s{2,}", line.strip(), maxsplit=1)
                names = [parts[0]]
                text = [parts[1]] if len(parts) > 1 else []
                i += 1
                # A term wrapped over several lines, then its text.
                while i < len(body) and body[i].startswith("  ") and not body[i].startswith("   ") \
                        and not text and body[i].strip():
                    names.append(body[i].strip())
                    i += 1
                while i < len(body) and body[i].startswith("      ") and body[i].strip():
                    text.append(body[i].strip())
                    i += 1
                out += ["", term(" ".join(names)), "\t" + escape(" ".join(text)) + "."]
                continue
            paragraph = []
            while i < len(body) and body[i].strip() and not body[i].startswith("  "):
                paragraph.append(body[i].strip())
                i += 1
            out += ["", escape(" ".join(paragraph))]
        sections.append("\n".join(out))
    return "\n\n".join(sections)


def main():
    help_path, template_path, output_path, version, datadir, epoch = sys.argv[1:7]
    with open(help_path, encoding="utf-8") as f:
        generated = commands(f.read())
    with open(template_path, encoding="utf-8") as f:
        page = f.read()
    page = page.replace("@COMMANDS@", generated).replace("@VERSION@", version)
    page = page.replace("@DATADIR@", datadir)
    roff = subprocess.run(["scdoc"], input=page.encode("utf-8"), capture_output=True,
                          env=dict(os.environ, SOURCE_DATE_EPOCH=epoch))
    if roff.returncode != 0:
        sys.exit(f"scdoc: {template_path}: {roff.stderr.decode(errors='replace')}")
    with open(output_path, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as f:
            f.write(roff.stdout)


if __name__ == "__main__":
    main()
