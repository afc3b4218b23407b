#!/usr/bin/env python3
"""Writes a C program with a few thousand globals, functions and locals into OUTDIR and builds
it with `sdcc -mmcs51 --debug`, leaving OUTDIR/big.omf. Every function has a local `i`, so that
name is shared by one record per function, as loop counters are in real programs."""
import os
import subprocess
import sys

# Names stay short: SDCC writes all public symbols of a module in one record, and past 64 KB
# its 16-bit length wraps and the file is damaged.
FUNCTIONS = 2000
GLOBALS = 2500


def source():
    out = ["/* Generated for the object-file benchmark. */"]
    for g in range(GLOBALS):
        out.append(f"__xdata unsigned char g{g};")
    for f in range(FUNCTIONS):
        out.append(
            f"unsigned char f{f}(unsigned char n)\n"
            "{\n"
            "    static __xdata unsigned char i;\n"
            f"    i = n + g{f % GLOBALS};\n"
            "    return i;\n"
            "}")
    out.append("void main(void)\n{\n    for (;;)\n        f0(g1);\n}")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sdcc_object.py OUTDIR")
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, "big.c"), "w") as f:
        f.write(source())
    # The locals are static in external RAM: SDCC writes no debug record for a local it keeps
    # in a register, and two thousand of them would not fit the internal RAM.
    subprocess.run(["sdcc", "-mmcs51", "--debug", "big.c"], cwd=outdir, check=True)
    if not os.path.exists(os.path.join(outdir, "big.omf")):
        sys.exit("sdcc wrote no big.omf")


if __name__ == "__main__":
    main()
