"""Paragraph style names of originals and their exports, as python-docx reads
them.

Each line of the file given holds an original package and its export,
separated by a tab.  For each pair one line is printed: "SAME original",
"DIFF original: detail" or "UNREADABLE original: reason" (python-docx cannot
open the original).  The paragraphs are those of the body in document order,
table cells included, text boxes left out; a last paragraph without text is
left out on both sides (the export writes the story's end as one).
"""
import difflib
import sys

import docx
from docx.oxml.ns import qn
from docx.text.paragraph import Paragraph


def has_text(p):
    for t in p.iter(qn('w:t')):
        if t.text and not inside_text_box(t):
            return True
    return False


def inside_text_box(element):
    a = element.getparent()
    while a is not None:
        if a.tag == qn('w:txbxContent'):
            return True
        a = a.getparent()
    return False


def style_names(path):
    document = docx.Document(path)
    paragraphs = [p for p in document.element.body.iter(qn('w:p')) if not inside_text_box(p)]
    if paragraphs and not has_text(paragraphs[-1]):
        paragraphs = paragraphs[:-1]
    return [Paragraph(p, document).style.name for p in paragraphs]


def main():
    for line in open(sys.argv[1], encoding='utf-8'):
        original, export = line.rstrip('\n').split('\t')
        try:
            before = style_names(original)
        except Exception as error:  # python-docx refuses the original
            print('UNREADABLE %s: %s' % (original, error))
            continue
        after = style_names(export)
        if before == after:
            print('SAME %s' % original)
        else:
            changes = [d for d in difflib.ndiff(before, after) if d[:1] in '+-'][:6]
            print('DIFF %s: %d then %d paragraphs %s' % (original, len(before), len(after), changes))


if __name__ == '__main__':
    main()
