#!/usr/bin/python3
"""Reads each package named on the command line with python-docx and checks,
in the lxml tree of its main part and of every header and footer part, that
every w:bookmarkStart has exactly one w:bookmarkEnd of its id and that no id
is started twice.  Prints one line per problem and exits with their number."""
import sys

import docx
from docx.opc.constants import RELATIONSHIP_TYPE as RT

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
ID = "{%s}id" % W


def story_parts(document):
    yield document.part
    for rel in document.part.rels.values():
        if rel.is_external or rel.reltype not in (RT.HEADER, RT.FOOTER):
            continue
        yield rel.target_part


def check(path):
    problems = []
    document = docx.Document(path)
    for part in story_parts(document):
        root = part.element if hasattr(part, "element") else None
        if root is None:
            from lxml import etree
            root = etree.fromstring(part.blob)
        starts = {}
        for start in root.iter("{%s}bookmarkStart" % W):
            starts[start.get(ID)] = starts.get(start.get(ID), 0) + 1
        ends = {}
        for end in root.iter("{%s}bookmarkEnd" % W):
            ends[end.get(ID)] = ends.get(end.get(ID), 0) + 1
        name = str(part.partname)
        for id_, n in starts.items():
            if n > 1:
                problems.append("%s %s: id %s started %d times" % (path, name, id_, n))
            if ends.get(id_, 0) != 1:
                problems.append("%s %s: id %s ended %d times" % (path, name, id_, ends.get(id_, 0)))
        for id_ in ends:
            if id_ not in starts:
                problems.append("%s %s: id %s ended, never started" % (path, name, id_))
    return problems


def main():
    problems = []
    for path in sys.argv[1:]:
        try:
            problems += check(path)
        except Exception as error:  # a package python-docx cannot open
            problems.append("%s: %s" % (path, error))
    for line in problems:
        print(line)
    return min(len(problems), 100)


if __name__ == "__main__":
    sys.exit(main())
