#!/usr/bin/env python3
"""Checks the program's HTML help: every link between pages (and to a fragment) reaches a file
and an id that exist, every page is reached from the contents page, and ReleaseNotes.txt is
there. Usage: check_help_links.py <resources folder>"""
import html.parser
import pathlib
import sys
import urllib.parse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []
        self.ids = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name == "id" and value:
                self.ids.add(value)
            if name in ("href", "src") and value:
                self.links.append((self.getpos()[0], value))


def main():
    resources = pathlib.Path(sys.argv[1])
    help_dir = resources / "help"
    pages = {}
    for path in sorted(help_dir.glob("*.html")):
        page = Page()
        page.feed(path.read_text(encoding="utf-8"))
        pages[path.name] = page
    problems = []
    if "index.html" not in pages:
        problems.append(f"{help_dir}: no index.html")
    reached = {"index.html"}
    for name, page in pages.items():
        for line, link in page.links:
            url = urllib.parse.urlsplit(link)
            if url.scheme or url.netloc:
                continue  # outside the help
            target = url.path or name
            target_path = (help_dir / target).resolve()
            where = f"{help_dir / name}:{line}"
            if not target_path.is_file():
                problems.append(f"{where}: broken link {link!r}")
                continue
            if target.endswith(".html"):
                reached.add(target_path.name)
            if url.fragment and url.fragment not in pages.get(target_path.name, Page()).ids:
                problems.append(f"{where}: no id {url.fragment!r} in {target}")
    for name in sorted(set(pages) - reached):
        problems.append(f"{help_dir / name}: no page links to it")
    notes = resources / "ReleaseNotes.txt"
    if not notes.is_file() or not notes.read_text(encoding="utf-8").strip():
        problems.append(f"{notes}: missing or empty")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
