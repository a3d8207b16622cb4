#!/usr/bin/python3
"""Reads pairs of packages (an original and its export) with python-docx and
compares the rows of their tables, in the main part and in the header and
footer parts: the same rows in document order, each with the texts (letters
and digits) of its cells that continue no vertical merge.  A table may come
back as several adjacent tables, so rows are compared across tables.  Prints
one line per difference and exits with the number of packages that differ,
less those listed as known.  In header and footer parts digits are left
out: a page number there becomes a page-number field, which has no text."""
import os
import sys

import docx
from docx.opc.constants import RELATIONSHIP_TYPE as RT

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"

# Packages whose rows differ for a known reason, with it.
KNOWN = {}


def story_roots(document):
    yield document.part.element, False
    for rel in document.part.rels.values():
        if rel.is_external or rel.reltype not in (RT.HEADER, RT.FOOTER):
            continue
        yield rel.target_part.element, True


def text(node, digits):
    out = []
    for t in node.iter(W + "t"):
        out.extend(c for c in (t.text or "") if c.isalnum() and (digits or not c.isdigit()))
    return "".join(out)


def rows(path):
    result = []
    for root, story in story_roots(docx.Document(path)):
        for tr in root.iter(W + "tr"):
            cells = []
            for tc in tr.iter(W + "tc"):
                owner = tc.getparent()
                while owner is not None and owner.tag != W + "tr":
                    owner = owner.getparent()
                if owner is not tr:
                    continue
                merge = tc.find(W + "tcPr/" + W + "vMerge")
                if merge is not None and merge.get(W + "val") in (None, "continue"):
                    continue
                cells.append(text(tc, not story))
            result.append(cells)
    return result


def main(args):
    differing = 0
    for original, exported in zip(args[0::2], args[1::2]):
        a, b = rows(original), rows(exported)
        if a == b:
            if os.path.basename(original) in KNOWN:
                print("%s: rows equal now, take it off the known list" % original)
                differing += 1
            continue
        if os.path.basename(original) in KNOWN:
            continue
        differing += 1
        print("%s: %d rows, exported %d" % (original, len(a), len(b)))
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                print("  row %d: %s / %s" % (i, x, y))
                break
    return differing


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
