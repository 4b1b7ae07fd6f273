#!/usr/bin/env python3
"""The compile commands clang-tidy runs on, and where its findings fall.

Each file costs clang-tidy its parse of Qt's headers and every check's walk over them,
whatever the header filter reports: about 17 of a window file's 20 seconds. So the
files the build compiles in batches (the ci preset) are checked in the same batches,
each batch once, as one source: its files' texts one after another, not included, so
that every file is the main file to the checks that look only there (the static
analyzer, the unused using-declarations) and none is a header to the checks that look
at headers. Between two files an #undef ends the first file's includes for the
duplicate include check, which forgets what it saw at any #undef. A batch's files are
of one folder, whose own headers an -iquote finds as each file found them beside it;
a batch of several folders is checked file by file.

  tidy-batches.py commands BUILD_DB OUT_DB BATCH_DIR
      writes OUT_DB from the build's compile commands, and the batches with a map of
      their lines (BATCH_DIR/lines.json)
  tidy-batches.py place BATCH_DIR < output
      copies clang-tidy's output, each place in a batch named by its file and line
"""
import bisect
import json
import os
import re
import sys

BOUNDARY = b"#undef ADDRESS_TIDY_BATCH_BOUNDARY\n"


def commands(build_db, out_db, batch_dir):
    entries = []
    lines = {}
    for entry in json.load(open(build_db)):
        # The test binaries of many files compile with GCC's precompiled header, which
        # clang cannot read.
        command = re.sub(r" -Winvalid-pch| -include [^ ]*/cmake_pch\.hxx", "", entry["command"])
        if "/Unity/unity_" not in entry["file"]:
            entries.append(dict(entry, command=command))
            continue
        with open(entry["file"]) as batch:
            sources = re.findall(r'^#include "([^"]+)"', batch.read(), re.M)
        folders = {os.path.dirname(source) for source in sources}
        if len(folders) != 1:
            for source in sources:
                entries.append(dict(entry, file=source, command=command.replace(entry["file"], source)))
            continue
        name = os.path.join(batch_dir, re.sub(r"[^A-Za-z0-9]+", "_", os.path.relpath(entry["file"])) + ".cpp")
        starts = []
        line = 1
        # The files' bytes as they are: read as text, a lone CR would become a line.
        with open(name, "wb") as out:
            for source in sources:
                out.write(BOUNDARY)
                line += 1
                with open(source, "rb") as file:
                    text = file.read()
                if not text.endswith(b"\n"):
                    text += b"\n"
                starts.append([line, source])
                out.write(text)
                line += text.count(b"\n")
        lines[name] = starts
        command = command.replace(entry["file"], name).replace(" -c ", " -iquote " + folders.pop() + " -c ", 1)
        entries.append(dict(entry, file=name, command=command))
    json.dump(entries, open(out_db, "w"), indent=1)
    json.dump(lines, open(os.path.join(batch_dir, "lines.json"), "w"))


def place(batch_dir):
    lines = json.load(open(os.path.join(batch_dir, "lines.json")))
    if not lines:
        sys.stdout.write(sys.stdin.read())
        return
    where = re.compile("(" + "|".join(re.escape(name) for name in lines) + r"):(\d+)")
    firsts = {name: [start for start, _ in starts] for name, starts in lines.items()}

    def named(match):
        name, line = match.group(1), int(match.group(2))
        i = bisect.bisect_right(firsts[name], line) - 1
        if i < 0:
            return match.group(0)
        start, source = lines[name][i]
        return "%s:%d" % (source, line - start + 1)

    for text in sys.stdin:
        sys.stdout.write(where.sub(named, text))
        sys.stdout.flush()


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "commands":
        commands(*sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == "place":
        place(sys.argv[2])
    else:
        sys.exit(__doc__)
