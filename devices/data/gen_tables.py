#!/usr/bin/env python3
"""Turns the device database's table files into C++ include files of table rows.

    gen_tables.py parts part_numbers.tsv out.inc
        family code (decimal), derivative id (0xNN), part number, "yes"/"no" for the status bar
    gen_tables.py families family_texts.tsv out.inc
        family code (decimal), the family list text; every code 0 to 56 once, in order
    gen_tables.py windows peripheral_windows.tsv out.inc
        "set" lines (name, window titles) and "chip" lines (family, derivative ids, set,
        further windows); the output defines the title, set and chip-row tables; "item" lines
        (window, bytes, width, label, edit) give the further windows' lines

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


# The further windows with lines of their own, in the order of devices::FurtherKind, and the
# size of the buffer each one shows (the pulse counter's is its value stream).
FURTHER_ITEM_WINDOWS = {"rtc": 33, "rtc42": 22, "adccal": 22, "dma": 56, "pulse": 21,
                        "e2prom": 32, "lin": 18, "dpwm": 45, "adc0": 65}
LABEL_FIELD = re.compile(r"\{([bi])([+-][0-9]+)?(x?)\}")


def item_label(path, number, text, byte, place):
    def field(m):
        value = (byte if m.group(1) == "b" else place) + int(m.group(2) or 0)
        return f"{value:02x}" if m.group(3) else str(value)
    label = LABEL_FIELD.sub(field, text)
    if "{" in label or "}" in label or not label.strip() or label != label.lower():
        fail(path, number, f"label {text!r} is empty, upper case or has an unknown field")
    return label.ljust(15) + "= "


def item_rows(path, number, cells, stream):
    window, where, width_text, label, edit = cells[1:]
    if window not in FURTHER_ITEM_WINDOWS:
        fail(path, number, f"window {window!r} is not one of {list(FURTHER_ITEM_WINDOWS)}")
    m = re.fullmatch(r"(8|16|24|32)(d?)", width_text)
    if not m or edit not in ("rw", "ro"):
        fail(path, number, f"width {width_text!r} or edit {edit!r} is not known")
    width, decimal = int(m.group(1)), bool(m.group(2))
    size = FURTHER_ITEM_WINDOWS[window]
    rows = []
    if window == "pulse":
        sfrs = [int(a, 16) for a in where.split(",") if re.fullmatch(r"0x[0-9A-Fa-f]{2}", a)]
        if len(sfrs) != width // 8 or len(sfrs) != len(where.split(",")):
            fail(path, number, f"a {width}-bit line names {width // 8} SFRs as 0xNN")
        stream[0] += len(sfrs)
        rows.append((sfrs, item_label(path, number, label, 0, 0)))
    else:
        m = re.fullmatch(r"([0-9]+)(?:-([0-9]+)(?:/([0-9]+))?)?", where)
        if not m:
            fail(path, number, f"bytes {where!r} are not N or N-M/step")
        first = int(m.group(1))
        last = int(m.group(2)) if m.group(2) else first
        step = int(m.group(3)) if m.group(3) else 1
        for place, byte in enumerate(range(first, last + 1, step)):
            if byte + width // 8 > size:
                fail(path, number, f"byte {byte} of a {width}-bit line is past {size} bytes")
            rows.append((list(range(byte, byte + width // 8)),
                         item_label(path, number, label, byte, place)))
    kind = list(FURTHER_ITEM_WINDOWS).index(window)
    out = []
    for addresses, text in rows:
        # Lines show in buffer order; the pulse counter's in the order of its stream.
        order = stream[0] if window == "pulse" else addresses[0]
        bytes_ = ", ".join(str(a) for a in addresses + [0] * (4 - len(addresses)))
        flags = f"{'true' if decimal else 'false'}, {'true' if edit == 'rw' else 'false'}"
        out.append(((kind, order), f"    {{{{{bytes_}}}, {width}, {flags}, {quote(text)}}},"))
    return out


def windows(path):
    titles, sets, chips, names = [], [], [], {}
    items, stream = [], [0]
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
        elif cells[0] == "item" and len(cells) == 6:
            items += item_rows(path, number, cells, stream)
        else:
            fail(path, number, "expected a set line of 3 cells, a chip line of 5 or an item "
                 "line of 6")
    if items and stream[0] != FURTHER_ITEM_WINDOWS["pulse"]:
        fail(path, 0, f"the pulse counter streams {stream[0]} bytes, not 21")
    items.sort(key=lambda row: row[0])
    runs = []
    for kind in range(len(FURTHER_ITEM_WINDOWS)):
        first = next((n for n, row in enumerate(items) if row[0][0] == kind), len(items))
        count = sum(1 for row in items if row[0][0] == kind)
        runs.append(f"    {{{first}, {count}}},")
    return (["constexpr WindowTitleRow kWindowTitles[] = {"] + titles + ["};", "",
             "constexpr WindowSetRow kWindowSets[] = {"] + sets + ["};", "",
             "constexpr ChipWindowRow kChipWindowRows[] = {"] + chips + ["};", "",
             "constexpr FurtherItem kFurtherItems[] = {"] + [row[1] for row in items]
            + ["};", "", "constexpr FurtherRun kFurtherRuns[] = {"] + runs + ["};"])


def main():
    kind, source, target = sys.argv[1:4]
    rows = {"parts": parts, "families": families, "windows": windows}[kind](source)
    with open(target, "w", encoding="ascii") as out:
        out.write(f"// Generated from {source.split('/')[-1]}; edit that file instead.\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
