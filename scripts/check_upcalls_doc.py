#!/usr/bin/env python3
"""Checks that docs/upcalls.md lists every service header of Runtime/Services/.

    python3 scripts/check_upcalls_doc.py

Every header of the folder must be named in the page as "Runtime/Services/NAME.h", and every such
name the page gives must be a header of the folder, so that the listing of the up-calls can neither
miss a service nor keep one that is gone. Prints one line per fault and exits 1; exits 0 when the
page and the folder agree."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FOLDER = ROOT / "Runtime" / "Services"
PAGE = ROOT / "docs" / "upcalls.md"
NAMED = re.compile(r"Runtime/Services/([A-Za-z0-9_]+\.h)")


def main():
    headers = {p.name for p in FOLDER.glob("*.h")}
    named = set(NAMED.findall(PAGE.read_text(encoding="utf-8")))
    faults = [f"{PAGE.relative_to(ROOT)}: Runtime/Services/{name} is not listed" for name in sorted(headers - named)]
    faults += [f"{PAGE.relative_to(ROOT)}: Runtime/Services/{name} is listed but no such header exists"
               for name in sorted(named - headers)]
    for fault in faults:
        print(fault)
    if not faults:
        print(f"check_upcalls_doc: the {len(headers)} service headers of Runtime/Services are listed in {PAGE.relative_to(ROOT)}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
