#!/usr/bin/env python3
"""A damaged table file stops the build with its file, line and reason; a good one converts."""
import pathlib
import subprocess
import sys
import tempfile

GENERATOR = pathlib.Path(sys.argv[1])

CASES = [
    # (kind, file text, expected exit, text the message must hold)
    ("parts", "0\t0x00\tTarne00A01\tyes\n", 0, ""),
    ("parts", "0\t0x00\tTarne00A01\n", 1, ":1: expected 4 tab-separated cells"),
    ("parts", "# c\n55\t0x00\tTarne55\tyes\n", 1, ":2: family 55 has no parts"),
    ("parts", "57\t0x00\tTarne57\tyes\n", 1, "family code '57' is not 0-56"),
    ("parts", "0\t0x100\tTarne\tyes\n", 1, "derivative id '0x100' is not 0xNN"),
    ("parts", "0\t0x00\tTarne0123456789012345678\tyes\n", 1, "over 21"),
    ("parts", "0\t0x00\tTar\"ne\tyes\n", 1, "is empty, odd"),
    ("parts", "0\t0x00\tTarne\tmaybe\n", 1, "is not yes or no"),
    ("parts", "0\t0x00\tA\tyes\n0\t0x00\tB\tyes\n", 1, ":2: family 0 derivative 0x00 listed"),
    ("parts", "1\t0x00\tA\tyes\n0\t0x01\tB\tyes\n", 1, "keep family order"),
    ("families", "0\tTarne00\n2\tTarne02\n", 1, ":2: family 2 out of order, expected 1"),
    ("families", "0\tTarne00\n", 1, "1 family texts, expected 57"),
    ("windows", "set\tS1\tA|B=b\nchip\t0\tall\tS1\t-\n", 0, ""),
    ("windows", "set\tS2\tA\n", 1, ":1: set 'S2' out of order, expected S1"),
    ("windows", "set\tS1\tA\nchip\t0\tall\tS9\t-\n", 1, ":2: set 'S9' is not defined"),
    ("windows", "set\tS1\tA\nchip\t0\t0x05-0x01\tS1\t-\n", 1, "runs backwards"),
    ("windows", "set\tS1\tA\nchip\t0\tall\tS1\tradio\n", 1, "'radio' is not one of"),
    ("windows", "set\tS1\t|A\n", 1, "window title '' is empty"),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        source = pathlib.Path(folder) / "table.tsv"
        target = pathlib.Path(folder) / "rows.inc"
        for kind, text, code, message in CASES:
            source.write_text(text)
            run = subprocess.run([sys.executable, str(GENERATOR), kind, str(source), str(target)],
                                 capture_output=True, text=True)
            if run.returncode != code or message not in run.stderr:
                failures += 1
                print(f"FAIL {kind} {text!r}: exit {run.returncode}, stderr {run.stderr!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
