"""Prints the complex fields of packages as python-docx reads them.

    field_instructions.py PACKAGE...

Each package is opened with python-docx; in its main document, headers and
footers (in part-name order) every complex field's w:instrText elements are
joined from its begin mark to its separate mark (or its end mark when there
is none).  One line per field: the package, a tab, the part name, a tab and
the instruction between brackets.  A package python-docx refuses prints a
line "REFUSED" and the exit status is the number of them.
"""
import sys

import docx

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
STORY_TYPES = ("document.main+xml", "header+xml", "footer+xml")


def fields(element):
    open_fields = []  # instruction parts of the fields begun, innermost last
    for node in element.iter(W + "fldChar", W + "instrText"):
        if node.tag == W + "instrText":
            if open_fields and open_fields[-1] is not None:
                open_fields[-1].append(node.text or "")
            continue
        kind = node.get(W + "fldCharType")
        if kind == "begin":
            open_fields.append([])
        elif kind in ("separate", "end") and open_fields:
            if open_fields[-1] is not None:
                yield "".join(open_fields[-1])
                open_fields[-1] = None
            if kind == "end":
                open_fields.pop()


def main(paths):
    refused = 0
    for path in paths:
        try:
            document = docx.Document(path)
        except Exception as error:  # a package the reader cannot open
            print("%s\tREFUSED %s" % (path, error))
            refused += 1
            continue
        parts = [p for p in document.part.package.iter_parts()
                 if p.content_type.endswith(STORY_TYPES)]
        for part in sorted(parts, key=lambda p: str(p.partname)):
            for instruction in fields(part.element):
                print("%s\t%s\t[%s]" % (path, part.partname, instruction))
    return refused


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
