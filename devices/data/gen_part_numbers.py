#!/usr/bin/env python3
"""Turns part_numbers.tsv into the rows of the part-number table (a C++ include file).

Each line: family code (decimal), derivative id (0xNN), part number, "yes" or "no" for whether
the status bar shows it. A bad line stops the build with the file, line and reason.
"""
import re
import sys

MAX_TEXT = 21
PART = re.compile(r"^[A-Za-z0-9][A-Za-z0-9_./-]*$")


def fail(path, number, reason):
    sys.stderr.write(f"{path}:{number}: {reason}\n")
    sys.exit(1)


def main():
    source, target = sys.argv[1], sys.argv[2]
    rows, seen = [], set()
    with open(source, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cells = line.split("\t")
            if len(cells) != 4:
                fail(source, number, "expected 4 tab-separated cells")
            family, derivative, text, shown = cells
            if not family.isdigit() or int(family) > 56 or int(family) == 55:
                fail(source, number, f"family code {family!r} is not 0-54 or 56")
            if not re.fullmatch(r"0x[0-9A-Fa-f]{2}", derivative):
                fail(source, number, f"derivative id {derivative!r} is not 0xNN")
            if not PART.match(text) or len(text) > MAX_TEXT:
                fail(source, number, f"part number {text!r} is empty, odd or over {MAX_TEXT}")
            if shown not in ("yes", "no"):
                fail(source, number, f"status-bar cell {shown!r} is not yes or no")
            key = (int(family), int(derivative, 16))
            if key in seen:
                fail(source, number, f"family {key[0]} derivative {derivative} listed twice")
            seen.add(key)
            flag = "true" if shown == "yes" else "false"
            rows.append(f'    {{{key[0]}, 0x{key[1]:02X}, "{text}", {flag}}},')
    with open(target, "w", encoding="ascii") as out:
        out.write("// Generated from devices/data/part_numbers.tsv; edit that file instead.\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
