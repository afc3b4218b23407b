#!/usr/bin/env python3
"""Writes a C file of many small functions and builds it with SDCC into an Intel HEX image of
nearly 64 KiB, so the disassembly bench runs on real compiler output. Prints the HEX path.

usage: make_sdcc_image.py OUT_DIR [FUNCTIONS]
"""
import os
import random
import subprocess
import sys


def function(rng, k):
    lines = [f"unsigned char f{k}(unsigned char a, int b)", "{",
             "    unsigned char i, n = 0;", "    int s = b;"]
    for _ in range(rng.randint(3, 6)):
        g = rng.randrange(64)
        kind = rng.randrange(8)
        if kind == 0:
            lines.append(f"    for (i = 0; i < a; ++i) s += g{g} * i;")
        elif kind == 1:
            lines.append(f"    if (b > {rng.randint(1, 999)}) g{g} ^= a; else x{g} += s;")
        elif kind == 2:
            lines.append("    switch (a & 7) {")
            for c in range(rng.randint(4, 7)):
                lines.append(f"    case {c}: n += {rng.randint(1, 200)}; break;")
            lines.append("    default: n--; }")
        elif kind == 3:
            lines.append(f"    flag{g % 16} = !flag{g % 16}; if (flag{g % 16}) P1 = n;")
        elif kind == 4:
            lines.append(f"    while (n < tbl[a & 15]) {{ n += g{g}; s -= x{g}; }}")
        elif kind == 5:
            lines.append(f"    s = s * {rng.randint(3, 99)} / (b | 1);")
        elif kind == 6 and k > 0:
            lines.append(f"    n += f{rng.randrange(k)}(n, s);")
        else:
            lines.append(f"    l{g % 8} += (long)s << {rng.randint(1, 9)};")
    lines.append("    return n + (unsigned char)s;")
    lines.append("}")
    return "\n".join(lines)


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 245
    rng = random.Random(8051)
    os.makedirs(out, exist_ok=True)
    parts = ["#include <8051.h>"]
    parts += [f"unsigned char g{i};" for i in range(64)]
    parts += [f"__xdata int x{i};" for i in range(64)]
    parts += [f"__xdata long l{i};" for i in range(8)]
    parts += [f"__bit flag{i};" for i in range(16)]
    parts.append("__code const unsigned char tbl[16] = {" +
                 ", ".join(str(rng.randrange(256)) for _ in range(16)) + "};")
    parts += [function(rng, k) for k in range(count)]
    parts.append("void main(void)\n{\n    for (;;)\n        P2 = f%d(P0, P1);\n}" % (count - 1))
    source = os.path.join(out, "image.c")
    with open(source, "w") as f:
        f.write("\n\n".join(parts) + "\n")
    # --stack-auto keeps the locals of a few hundred functions out of the 256 bytes of RAM.
    build = subprocess.run(["sdcc", "-mmcs51", "--model-large", "--stack-auto", "--debug",
                            "-o", os.path.join(out, "image.ihx"), source],
                           cwd=out, capture_output=True, text=True)
    if build.returncode != 0:
        sys.exit("sdcc failed:\n" + build.stdout + build.stderr)
    hex_path = os.path.join(out, "image.hex")
    os.replace(os.path.join(out, "image.ihx"), hex_path)
    print(hex_path)


if __name__ == "__main__":
    main()
