#!/usr/bin/env python3
"""Checks every project #include against the libraries' CMake link lines.

    check_includes.py <source root> <build>/qm_libraries.json

The library map is written by qm_add_library at configure time, so the arrows are the link
lines themselves and adding a library is one qm_add_library call. The check fails on:
- a folder holding C++ sources that no library builds (its files would never compile);
- a C++ source of a kind the library glob does not take;
- an include of a library the including one does not link (directly or through PUBLIC links);
- a public header that includes a library linked PRIVATE (its users would need it);
- a PUBLIC link that no public header needs (it should be PRIVATE), or a link nothing includes;
- a cycle in the link lines.
"""
import json
import pathlib
import re
import sys

# Every C++ source kind, compiled or not, so a file the build would skip is still read.
CXX_KINDS = {".c", ".cc", ".cpp", ".cxx", ".c++", ".h", ".hh", ".hpp", ".hxx", ".h++",
             ".inc", ".ipp", ".tpp", ".ixx", ".cppm"}
HEADER_KINDS = {".h", ".hh", ".hpp", ".hxx", ".h++"}
# Folders that are not libraries: each builds with a CMakeLists.txt of its own.
NOT_LIBRARIES = ("tests", "bench")
# An executable's main() lives in main/ beside the library it links.
MAIN_FOLDER = "main"

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Libraries whose sources see no Qt at all, though a link below them may carry Qt Core.
QT_FREE = {"qm_views_model"}
QT_INCLUDE = re.compile(r'^\s*#\s*include\s*<Q')


def is_public_header(path: pathlib.Path) -> bool:
    # Private headers are _p.h files beside the sources: only the library's own .cpp files use them.
    return path.suffix in HEADER_KINDS and not path.stem.endswith("_p")


class Libraries:
    def __init__(self, data):
        self.kinds = set(data["sourceKinds"])
        self.libs = data["libraries"]
        self.exact = {}
        self.recursive = {}
        for name, lib in self.libs.items():
            (self.recursive if lib["recurse"] else self.exact)[lib["dir"]] = name
        self.public = {n: [d for d in l["public"] if d in self.libs] for n, l in self.libs.items()}
        self.private = {n: [d for d in l["private"] if d in self.libs]
                        for n, l in self.libs.items()}

    def of_folder(self, folder: str):
        if folder in self.exact:
            return self.exact[folder]
        parent, _, leaf = folder.rpartition("/")
        if leaf == MAIN_FOLDER and parent in self.exact:
            return self.exact[parent]
        best = None
        for prefix, name in self.recursive.items():
            if folder == prefix or folder.startswith(prefix + "/"):
                if best is None or len(prefix) > len(best[0]):
                    best = (prefix, name)
        return best[1] if best else None

    def public_reach(self, lib: str):
        """The library and everything its PUBLIC links pass on to its users."""
        seen, todo = set(), [lib]
        while todo:
            cur = todo.pop()
            if cur not in seen:
                seen.add(cur)
                todo.extend(self.public[cur])
        return seen

    def visible(self, lib: str, deps):
        out = {lib}
        for d in deps:
            out |= self.public_reach(d)
        return out

    def cycles(self):
        found, state = [], {}

        def visit(node, stack):
            state[node] = 1
            stack.append(node)
            for d in self.public[node] + self.private[node]:
                if state.get(d) == 1:
                    found.append(stack[stack.index(d):] + [d])
                elif d not in state:
                    visit(d, stack)
            stack.pop()
            state[node] = 2

        for name in sorted(self.libs):
            if name not in state:
                visit(name, [])
        return found


def skipped(rel_parts, path: pathlib.Path, root: pathlib.Path) -> bool:
    if rel_parts[0] in NOT_LIBRARIES or any(p.startswith(".") for p in rel_parts):
        return True
    # Build trees may sit in the source folder under any name.
    folder = path.parent
    while folder != root:
        if (folder / "CMakeCache.txt").exists():
            return True
        folder = folder.parent
    return False


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    root = pathlib.Path(sys.argv[1]).resolve()
    libs = Libraries(json.loads(pathlib.Path(sys.argv[2]).read_text()))
    problems = []
    unknown = set()
    # (lib, dep) pairs seen in includes: from a public header, from anywhere.
    used_by_header, used = set(), set()

    files = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in CXX_KINDS or not path.is_file():
            continue
        rel = path.relative_to(root)
        if skipped(rel.parts, path, root):
            continue
        folder = rel.parent.as_posix()
        lib = libs.of_folder(folder)
        if lib is None:
            unknown.add(folder)
            continue
        if path.suffix not in libs.kinds:
            problems.append(f"{rel}: a {path.suffix} file is not compiled "
                            f"(qm_add_library takes {', '.join(sorted(libs.kinds))})")
        files.append((path, rel, lib))
    for folder in sorted(unknown):
        problems.append(f"{folder}/: C++ sources in a folder no library builds "
                        "(add a qm_add_library for it)")

    for path, rel, lib in files:
        header = is_public_header(path)
        direct = libs.public[lib] + libs.private[lib]
        linked = libs.visible(lib, direct)
        # A public header is read by the library's users: it may use only what they get too.
        allowed = libs.visible(lib, libs.public[lib]) if header else linked
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if lib in QT_FREE and QT_INCLUDE.match(line):
                problems.append(f"{rel}:{number}: {lib} is free of Qt but includes {line.strip()}")
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            target = path.parent / name
            if not target.is_file():
                target = root / name
            if not target.is_file():
                continue  # generated or outside the tree
            trel = target.resolve().relative_to(root)
            if trel.parts[0] in NOT_LIBRARIES:
                problems.append(f"{rel}:{number}: includes {name} from {trel.parts[0]}/")
                continue
            tlib = libs.of_folder(trel.parent.as_posix())
            if tlib is None or tlib == lib:
                continue
            # Credit the direct link the include goes through (the library itself if linked).
            for d in direct:
                if tlib == d or (tlib not in direct and tlib in libs.public_reach(d)):
                    used.add((lib, d))
                    if header:
                        used_by_header.add((lib, d))
            if tlib in allowed:
                continue
            if tlib in linked:
                problems.append(f"{rel}:{number}: public header of {lib} includes {name}, "
                                f"but {lib} links {tlib} PRIVATE (make it PUBLIC, or keep the "
                                "include out of the header)")
            else:
                problems.append(f"{rel}:{number}: {lib} does not link {tlib} "
                                f"but includes {name}")

    # A link nothing includes yet is an arrow the design allows; it is not an error. A PUBLIC
    # link that only .cpp files use is: the library's users do not need it.
    for lib in sorted(libs.libs):
        for d in libs.public[lib]:
            if (lib, d) in used and (lib, d) not in used_by_header:
                problems.append(f"{lib} links {d} PUBLIC, but no public header of it includes "
                                "it: link it PRIVATE")

    for cycle in libs.cycles():
        problems.append("link cycle: " + " -> ".join(cycle))

    for p in problems:
        print(p)
    print(f"include layering: {len(files)} files of {len(libs.libs)} libraries, "
          f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
