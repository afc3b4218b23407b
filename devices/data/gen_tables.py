#!/usr/bin/env python3
"""Turns the device database's table files into C++ include files of table rows.

    gen_tables.py parts part_numbers.tsv out.inc
        family code (decimal), derivative id (0xNN), part number, "yes"/"no" for the status bar
    gen_tables.py families family_texts.tsv out.inc
        family code (decimal), the family list text; every code 0 to 56 once, in order
    gen_tables.py windows peripheral_windows.tsv out.inc
        "set" lines (name, window titles) and "chip" lines (family, derivative ids, set,
        further windows); the output defines the title, set and chip-row tables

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


WINDOW_EXTRAS = ["usb", "rtc", "rtcram", "adccal", "adcdpwm", "lin", "e2prom", "dma"]
MAX_WINDOW_TITLE = 31


def derivative_ranges(path, number, text):
    if text == "all":
        return [(0, 255)]
    ranges = []
    for item in text.split(","):
        m = re.fullmatch(r"0x([0-9A-Fa-f]{2})(?:-0x([0-9A-Fa-f]{2}))?", item)
        if not m:
            fail(path, number, f"derivative {item!r} is not 0xNN or 0xNN-0xNN")
        low = int(m.group(1), 16)
        high = int(m.group(2), 16) if m.group(2) else low
        if high < low:
            fail(path, number, f"derivative range {item!r} runs backwards")
        ranges.append((low, high))
    return ranges


def windows(path):
    titles, sets, chips, names = [], [], [], {}
    with open(path, encoding="ascii") as f:
        lines = [(n, l.rstrip("\n")) for n, l in enumerate(f, 1)]
    for number, line in lines:
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if cells[0] == "set" and len(cells) == 3:
            if cells[1] != f"S{len(sets) + 1}":
                fail(path, number, f"set {cells[1]!r} out of order, expected S{len(sets) + 1}")
            first = len(titles)
            for window in cells[2].split("|"):
                title, _, menu = window.partition("=")
                if not title or len(title) > MAX_WINDOW_TITLE:
                    fail(path, number, f"window title {title!r} is empty or too long")
                titles.append(f"    {{{quote(title)}, {quote(menu or title)}}},")
            names[cells[1]] = len(sets)
            sets.append(f"    {{{first}, {len(titles) - first}}},")
        elif cells[0] == "chip" and len(cells) == 5:
            code = family_code(path, number, cells[1])
            if cells[3] not in names:
                fail(path, number, f"set {cells[3]!r} is not defined above")
            extras = [] if cells[4] == "-" else cells[4].split(",")
            bits = 0
            for extra in extras:
                if extra not in WINDOW_EXTRAS:
                    fail(path, number, f"further window {extra!r} is not one of {WINDOW_EXTRAS}")
                bits |= 1 << WINDOW_EXTRAS.index(extra)
            row = sum(1 for line in chips if line.startswith("    // row"))
            chips.append(f"    // row {row}")
            for low, high in derivative_ranges(path, number, cells[2]):
                chips.append(f"    {{{row}, {code}, 0x{low:02X}, 0x{high:02X}, "
                             f"{names[cells[3]]}, 0x{bits:02X}}},")
        else:
            fail(path, number, "expected a set line of 3 cells or a chip line of 5")
    return (["constexpr WindowTitleRow kWindowTitles[] = {"] + titles + ["};", "",
             "constexpr WindowSetRow kWindowSets[] = {"] + sets + ["};", "",
             "constexpr ChipWindowRow kChipWindowRows[] = {"] + chips + ["};"])


def main():
    kind, source, target = sys.argv[1:4]
    rows = {"parts": parts, "families": families, "windows": windows}[kind](source)
    with open(target, "w", encoding="ascii") as out:
        out.write(f"// Generated from {source.split('/')[-1]}; edit that file instead.\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
