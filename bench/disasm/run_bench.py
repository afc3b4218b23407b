#!/usr/bin/env python3
"""Disassembly bench, both halves in one run on one freshly built SDCC image:
  1. in process: DisassembleBlock against a walk by instruction lengths only;
  2. whole process, HEX in and text out: quillmark-disasm against d52 and dis51 (each column is
     skipped with a message when that program is not installed).

  cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCH=ON
  cmake --build build-rel --target disasm_bench quillmark-disasm
  python3 bench/disasm/run_bench.py build-rel
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def in_process(bench, image):
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=10",
                          "--benchmark_report_aggregates_only=true", image],
                         check=True, capture_output=True, text=True).stdout
    per_line = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "min":
            per_line[b["run_name"]] = b["per_line"] * 1e9
    return per_line


def whole_process(commands, runs):
    """Median and fastest wall time of each command in ms; runs are interleaved so that load
    from elsewhere on the machine falls on every column alike."""
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, (argv, cwd, stdin, stdout) in commands.items():
            with open(stdin) if stdin else open(os.devnull) as i, open(stdout, "w") as o:
                start = time.perf_counter()
                subprocess.run(argv, cwd=cwd, stdin=i, stdout=o, check=True)
                times[name].append((time.perf_counter() - start) * 1e3)
    return {name: (statistics.median(t), min(t)) for name, t in times.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="the Release build folder with QM_BUILD_BENCH=ON")
    parser.add_argument("--work", help="folder for the image and the outputs (default: temp)")
    parser.add_argument("--runs", type=int, default=40)
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="disasm-bench-")
    image = subprocess.run([sys.executable, os.path.join(HERE, "make_sdcc_image.py"), work],
                           check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
    print(f"image: {image} ({os.path.getsize(image)} bytes of HEX)")

    bench = os.path.join(args.build, "bench", "disasm", "disasm_bench")
    per_line = in_process(bench, image)
    walk = per_line["BM_LengthWalk"]
    print(f"length-only walk        {walk:7.2f} ns per instruction")
    for name in ("BM_DisassembleBlock", "BM_DisassembleBlockAgain"):
        print(f"{name[3:]:<24}{per_line[name]:7.2f} ns per instruction  "
              f"{per_line[name] / walk:5.2f}x the walk")

    driver = os.path.abspath(os.path.join(args.build, "bench", "disasm", "quillmark-disasm"))
    commands = {"quillmark-disasm": ([driver, image], work, None,
                                     os.path.join(work, "quillmark.txt"))}
    # d52 reads NAME.hex from the current folder and writes NAME.d52 beside it; a leading "/"
    # would read as one of its options, so it gets the bare name.
    if shutil.which("d52"):
        commands["d52"] = (["d52", "-h", os.path.splitext(os.path.basename(image))[0]], work,
                           None, os.devnull)
    else:
        print("d52 not installed (scripts/setup.sh installs it): its column is skipped")
    if shutil.which("dis51"):
        commands["dis51"] = (["dis51"], work, image, os.path.join(work, "dis51.txt"))
    else:
        print("dis51 not installed (scripts/setup.sh installs it): its column is skipped")

    results = whole_process(commands, args.runs)
    for name, (median, fastest) in results.items():
        print(f"{name:<24}{median:7.2f} ms median, {fastest:6.2f} ms fastest "
              f"of {args.runs} runs")
    peers = [results[n][0] for n in results if n != "quillmark-disasm"]
    if peers:
        print(f"quillmark-disasm / faster peer: "
              f"{results['quillmark-disasm'][0] / min(peers):.2f}x (medians)")


if __name__ == "__main__":
    main()
