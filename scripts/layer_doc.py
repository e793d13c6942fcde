#!/usr/bin/env python3
"""Writes the layer list of docs/architecture.md from scripts/layers.txt, or checks it.

    python3 scripts/layer_doc.py           rewrite the list between the markers
    python3 scripts/layer_doc.py --check   exit 1 when the page's list differs from layers.txt

The list is every library and program of layers.txt, bottom to top, under the section comments
that layers.txt groups them by; the test programs are left out (each sits right above the
library it tests). CI runs the check, so the page cannot drift from the order the layering check
enforces."""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LAYERS = ROOT / "scripts" / "layers.txt"
PAGE = ROOT / "docs" / "architecture.md"
BEGIN = "<!-- layer list: written by scripts/layer_doc.py from scripts/layers.txt -->"
END = "<!-- end of the layer list -->"


def sections(text):
    """The section titles in order, each with its non-test entries; the file's notes dropped."""
    out = []
    lines = text.splitlines()
    # Sections are the comment lines that directly follow a blank line and precede an entry.
    current = None
    previous_blank = False
    for line in lines:
        stripped = line.strip()
        if not stripped:
            previous_blank = True
            continue
        if stripped.startswith("#"):
            if previous_blank:
                current = [stripped.lstrip("#").strip(), []]
                out.append(current)
            previous_blank = False
            continue
        previous_blank = False
        parts = stripped.split(None, 2)
        if len(parts) < 2:
            raise ValueError(f"layers.txt: malformed line: {line!r}")
        name, folder = parts[0], parts[1]
        words = parts[2] if len(parts) > 2 else ""
        if current is None:
            current = ["Layers", []]
            out.append(current)
        if name.endswith("_tests"):
            continue
        current[1].append((name, folder, words))
    return [s for s in out if s[1]]


def render(text):
    rows = [BEGIN, ""]
    number = 0
    for title, entries in sections(text):
        rows.append(f"**{title}**")
        rows.append("")
        rows.append("| # | library or program | folder | what it holds |")
        rows.append("|---|---|---|---|")
        for name, folder, words in entries:
            number += 1
            where = "-" if folder == "-" else f"`{folder}`"
            rows.append(f"| {number} | `{name}` | {where} | {words} |")
        rows.append("")
    rows.append(END)
    return "\n".join(rows)


def splice(page, block):
    start = page.find(BEGIN)
    stop = page.find(END)
    if start < 0 or stop < start:
        raise ValueError(f"{PAGE.relative_to(ROOT)}: the layer list's markers are missing")
    return page[:start] + block + page[stop + len(END):]


def main(argv):
    check = "--check" in argv[1:]
    unknown = [a for a in argv[1:] if a != "--check"]
    if unknown:
        print(f"layer_doc.py: unknown argument {unknown[0]!r} (usage: layer_doc.py [--check])",
              file=sys.stderr)
        return 2
    try:
        page = PAGE.read_text()
        wanted = splice(page, render(LAYERS.read_text()))
    except (OSError, ValueError) as error:
        print(f"layer_doc.py: {error}", file=sys.stderr)
        return 1
    if check:
        if wanted != page:
            print(f"{PAGE.relative_to(ROOT)}: the layer list differs from scripts/layers.txt; "
                  "run python3 scripts/layer_doc.py and commit the page", file=sys.stderr)
            return 1
        return 0
    if wanted != page:
        PAGE.write_text(wanted)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
