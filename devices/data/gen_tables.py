#!/usr/bin/env python3
"""Turns the device database's table files into C++ include files of table rows.

    gen_tables.py parts part_numbers.tsv out.inc
        family code (decimal), derivative id (0xNN), part number, "yes"/"no" for the status bar
    gen_tables.py families family_texts.tsv out.inc
        family code (decimal), the family list text; every code 0 to 56 once, in order

Lines are tab-separated; blank lines and lines starting with "#" are skipped. A bad line stops
the build with the file, line and reason.
"""
import re
import sys

MAX_PART = 21
MAX_FAMILY_TEXT = 63
LAST_FAMILY = 56
PART = re.compile(r"^[A-Za-z0-9][A-Za-z0-9_./-]*$")


def fail(path, number, reason):
    sys.stderr.write(f"{path}:{number}: {reason}\n")
    sys.exit(1)


def lines_of(path, cells):
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != cells:
                fail(path, number, f"expected {cells} tab-separated cells")
            yield number, parts


def family_code(path, number, text):
    if not text.isdigit() or int(text) > LAST_FAMILY:
        fail(path, number, f"family code {text!r} is not 0-{LAST_FAMILY}")
    return int(text)


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def parts(path):
    rows, seen, last_code = [], set(), 0
    for number, (family, derivative, text, shown) in lines_of(path, 4):
        code = family_code(path, number, family)
        if code == 55:
            fail(path, number, "family 55 has no parts")
        if not re.fullmatch(r"0x[0-9A-Fa-f]{2}", derivative):
            fail(path, number, f"derivative id {derivative!r} is not 0xNN")
        if not PART.match(text) or len(text) > MAX_PART:
            fail(path, number, f"part number {text!r} is empty, odd or over {MAX_PART}")
        if shown not in ("yes", "no"):
            fail(path, number, f"status-bar cell {shown!r} is not yes or no")
        key = (code, int(derivative, 16))
        if rows and code < last_code:
            fail(path, number, f"family {code} after family {last_code}: keep family order")
        last_code = code
        if key in seen:
            fail(path, number, f"family {code} derivative {derivative} listed twice")
        seen.add(key)
        flag = "true" if shown == "yes" else "false"
        rows.append(f"    {{{code}, 0x{key[1]:02X}, {quote(text)}, {flag}}},")
    return rows


def families(path):
    rows = []
    for number, (family, text) in lines_of(path, 2):
        code = family_code(path, number, family)
        if code != len(rows):
            fail(path, number, f"family {code} out of order, expected {len(rows)}")
        if not text.strip() or len(text) > MAX_FAMILY_TEXT:
            fail(path, number, f"family text is empty or over {MAX_FAMILY_TEXT}")
        rows.append(f"    {quote(text)},")
    if len(rows) != LAST_FAMILY + 1:
        fail(path, 0, f"{len(rows)} family texts, expected {LAST_FAMILY + 1}")
    return rows


def main():
    kind, source, target = sys.argv[1:4]
    rows = {"parts": parts, "families": families}[kind](source)
    with open(target, "w", encoding="ascii") as out:
        out.write(f"// Generated from {source.split('/')[-1]}; edit that file instead.\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
