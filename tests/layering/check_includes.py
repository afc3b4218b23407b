#!/usr/bin/env python3
"""Checks every project #include against the allowed library arrows, so an upward include fails."""
import pathlib
import re
import sys

# Library of a file: the longest matching folder prefix.
LIBS = {
    "platform": "platform", "platform/gui": "platform_gui",
    "resources": "resources",
    "objfiles/isa8051": "isa8051", "objfiles": "objfiles",
    "devices": "devices",
    "adapter/wire": "wire", "adapter": "adapter",
    "debug": "debug", "views": "views", "editor/model": "editor_model", "editor": "editor",
    "toolchain": "toolchain", "toolchain/gui": "toolchain_gui",
    "app/commands": "commands", "app": "app",
    "resetutil": "resetutil", "sim": "sim",
}

# Direct arrows; a library may include anything reachable from it.
ARROWS = {
    "platform": [],
    "platform_gui": ["platform"],
    "resources": ["platform"],
    "isa8051": [],
    "objfiles": ["isa8051", "platform"],
    "devices": ["platform"],
    "wire": [],
    "adapter": ["wire", "devices", "platform"],
    "debug": ["adapter", "objfiles", "devices", "platform"],
    "views": ["debug", "platform_gui"],
    "editor_model": ["toolchain", "platform"],
    "editor": ["editor_model", "platform_gui"],
    "toolchain": ["platform"],
    "toolchain_gui": ["toolchain", "platform_gui"],
    "commands": ["resources", "platform"],
    "app": ["commands", "views", "editor", "toolchain", "toolchain_gui", "resources",
            "platform_gui"],
    "resetutil": ["platform_gui"],
    "sim": ["wire", "isa8051", "platform"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = (".h", ".cpp")


def library_of(rel: str):
    best = None
    for prefix, lib in LIBS.items():
        if rel == prefix or rel.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, lib)
    return best[1] if best else None


def reachable(lib: str):
    seen, todo = set(), [lib]
    while todo:
        cur = todo.pop()
        if cur in seen:
            continue
        seen.add(cur)
        todo.extend(ARROWS[cur])
    return seen


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        if rel.startswith(("tests/", "bench/", "build-")) or "/main/" in rel:
            continue
        lib = library_of(rel)
        if lib is None:
            continue
        allowed = reachable(lib)
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or "/" not in m.group(1):
                continue
            target = library_of(m.group(1))
            if target is not None and target not in allowed:
                problems.append(f"{rel}:{number}: {lib} may not include {m.group(1)} ({target})")
    for p in problems:
        print(p)
    print(f"include layering: {len(problems)} upward include(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
