"""Compares what python-docx reads of two packages' document properties.

    compare_core_properties.py LIST

LIST holds one line per pair: the original package, a tab, the package
exported from it.  For each pair the title, subject, author, keywords, the
created and modified instants and the even-and-odd header setting must agree;
an original python-docx does not open (a Strict package, a template) and a
field it cannot read in the original are not compared.  Prints one
line per difference and exits with their number (at most 100).
"""
import sys
import zipfile

import docx

CORE_REL = "relationships/metadata/core-properties"


def props(path):
    # python-docx makes up a title and dates for a package without core
    # properties: such a package has none.
    with zipfile.ZipFile(path) as z:
        has_core = CORE_REL in z.read("_rels/.rels").decode("utf-8", "replace")
    d = docx.Document(path)
    c = d.core_properties
    return {
        "title": c.title if has_core else "",
        "subject": c.subject if has_core else "",
        "author": c.author if has_core else "",
        "keywords": c.keywords if has_core else "",
        "created": c.created if has_core else None,
        "modified": c.modified if has_core else None,
        "even_and_odd": d.settings.odd_and_even_pages_header_footer,
    }


def main():
    bad = compared = 0
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            original, exported = line.rstrip("\n").split("\t")
            try:
                want = props(original)
            except Exception:  # noqa: BLE001 - python-docx refuses the original
                continue
            got = props(exported)
            compared += 1
            for key, value in want.items():
                if value is None:
                    continue
                if got[key] != value:
                    print(f"{original}: {key} {value!r} became {got[key]!r}")
                    bad += 1
    print(f"document properties of {compared} packages compared")
    sys.exit(min(bad, 100))


main()
