#!/usr/bin/env python3
"""Checks the hand-kept formatting rules over the tree's C++ sources and CMake lists.

The tree is formatted by hand (no formatter configuration): these are the rules a reader can
lose silently. Prints one line per fault as path:line: rule, and exits 1 when there is any.
"""
import pathlib
import subprocess
import sys

MAX_COLUMNS = 100
# Blank lines in a row beyond this are left over from removed code.
MAX_BLANK_RUN = 2
SOURCE_SUFFIXES = {".cpp", ".h"}


def tracked_files(root):
    out = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], capture_output=True,
                         check=False)
    if out.returncode == 0:
        return [root / p for p in out.stdout.decode().split("\0") if p]
    # Not a git checkout (an exported tree): every file below the root but build output.
    return [p for p in root.rglob("*") if p.is_file()
            and not any(part.startswith("build") for part in p.relative_to(root).parts)]


def check_file(path, rel, faults):
    data = path.read_bytes()
    if not data:
        return
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        faults.append(f"{rel}:1: not UTF-8")
        return
    if "\r" in text:
        faults.append(f"{rel}:1: carriage return (line ends are LF only)")
    if not text.endswith("\n"):
        faults.append(f"{rel}: no line end after the last line")
    lines = text.split("\n")
    blank_run = 0
    for number, line in enumerate(lines, 1):
        blank_run = blank_run + 1 if not line.strip() and number < len(lines) else 0
        if blank_run == MAX_BLANK_RUN + 1:
            faults.append(f"{rel}:{number}: more than {MAX_BLANK_RUN} blank lines in a row")
        if "\t" in line:
            faults.append(f"{rel}:{number}: tab (indent with 4 spaces)")
        if line != line.rstrip():
            faults.append(f"{rel}:{number}: trailing blank")
        if len(line) > MAX_COLUMNS:
            faults.append(f"{rel}:{number}: {len(line)} columns (at most {MAX_COLUMNS})")
    if path.suffix == ".h":
        first = next((l for l in lines if l.strip() and not l.startswith("//")), "")
        if first.strip() != "#pragma once":
            faults.append(f"{rel}:1: header does not start with #pragma once")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    faults = []
    for path in sorted(tracked_files(root)):
        rel = path.relative_to(root)
        if rel.parts and rel.parts[0] == "tests" and "fixtures" in rel.parts:
            continue
        if path.suffix in SOURCE_SUFFIXES or path.name == "CMakeLists.txt":
            if path.exists():
                check_file(path, rel, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} formatting faults", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
