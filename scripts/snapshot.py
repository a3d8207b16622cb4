#!/usr/bin/env python3
"""Hashes of what the filter produces, to show that a change alters no output.

    scripts/snapshot.py record QZDOCX OUT.txt [--corpus DIR] [--large]
    scripts/snapshot.py compare OLD.txt NEW.txt

`record` imports every .docx of the corpus (and, with --large, the large
documents: corpus bodies repeated to a few MB, the bodies and sizes of the
benchmarks' documents, and the benchmarks' own generated documents), writes
the SHA-256 of the host block and of the round-tripped package for each, one
line a file.  The generated documents are written by the benchmark programs
found in the tool's build folder (bench/); without them those lines are left
out, and the output says so.  For the generated host block the line holds its
export instead of the host block, and the import of that export instead of
the round trip.  `compare` lists the files whose hashes differ and exits 1
when any does.
"""
import hashlib
import io
import os
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CORPUS = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "corpus"))

# Bodies repeated into large documents: a table-heavy and a run-heavy one;
# then those of the benchmarks: the conversion table's sizes of its default
# document, and bench_import_large's table-heavy and run-heavy documents.
LARGE = [("pandoc/docx/tables.docx", 6), ("pandoc/docx/inline_formatting.docx", 4),
         ("pandoc/docx/lists.docx", 4),
         ("pandoc/docx/tables.docx", 1), ("pandoc/docx/tables.docx", 4),
         ("pandoc/docx/tables.docx", 16), ("pandoc/docx/tables.docx", 64),
         ("pandoc/docx/table_gridbefore.docx", 30), ("pandoc/docx/mendeley_citations.docx", 30)]

# Documents the benchmark programs generate: (key, program, arguments before
# the output file, kind).  A package is imported and round-tripped; a host
# block is exported and its export imported again.
GENERATED = [("bench:import_properties:fonts10", "bench_import_properties",
              ["--write-package", "10"], "package"),
             ("bench:import_properties:fonts60000", "bench_import_properties",
              ["--write-package", "60000"], "package"),
             ("bench:export_large", "bench_export_large", ["--write-host-block"], "host")]


def sha(data):
    return hashlib.sha256(data).hexdigest()[:32]


def repeat_body(src, target_mb):
    """The package with the content of its w:body repeated (the final
    w:sectPr kept once) until the main part holds about target_mb MB."""
    zin = zipfile.ZipFile(src)
    main = zin.read("word/document.xml").decode("utf-8")
    start = main.index(">", main.index("<w:body")) + 1
    end = main.rindex("</w:body>")
    body = main[start:end]
    sect = ""
    at = body.rfind("<w:sectPr")
    if at >= 0:
        sect, body = body[at:], body[:at]
    copies = max(1, int(target_mb * 1024 * 1024 / max(1, len(body))))
    new_main = main[:start] + body * copies + sect + main[end:]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = new_main.encode("utf-8") if item.filename == "word/document.xml" \
                else zin.read(item.filename)
            zout.writestr(item.filename, data)
    return out.getvalue()


def run(tool, *args):
    p = subprocess.run([tool, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return p.returncode


def snapshot_one(tool, path, tmp):
    qzh = os.path.join(tmp, "out.qzh")
    docx = os.path.join(tmp, "out.docx")
    for f in (qzh, docx):
        if os.path.exists(f):
            os.remove(f)
    rc1 = run(tool, "import", path, qzh)
    h1 = sha(open(qzh, "rb").read()) if rc1 == 0 and os.path.exists(qzh) else "-"
    rc2 = run(tool, "roundtrip", path, docx)
    h2 = sha(open(docx, "rb").read()) if rc2 == 0 and os.path.exists(docx) else "-"
    return f"{rc1} {h1} {rc2} {h2}"


def snapshot_host(tool, path, tmp):
    docx = os.path.join(tmp, "out.docx")
    qzh = os.path.join(tmp, "out.qzh")
    for f in (qzh, docx):
        if os.path.exists(f):
            os.remove(f)
    rc1 = run(tool, "export", path, docx)
    h1 = sha(open(docx, "rb").read()) if rc1 == 0 and os.path.exists(docx) else "-"
    rc2 = run(tool, "import", docx, qzh) if rc1 == 0 else 1
    h2 = sha(open(qzh, "rb").read()) if rc2 == 0 and os.path.exists(qzh) else "-"
    return f"{rc1} {h1} {rc2} {h2}"


def record_generated(tool, tmp, lines):
    bench = os.path.join(os.path.dirname(os.path.abspath(tool)), "bench")
    for key, program, args, kind in GENERATED:
        exe = os.path.join(bench, program)
        if not os.path.exists(exe):
            print(f"no {exe}: {key} left out")
            continue
        path = os.path.join(tmp, "generated." + ("docx" if kind == "package" else "qzh"))
        if subprocess.run([exe, *args, path], stdout=subprocess.DEVNULL).returncode != 0:
            lines.append(f"{key} - - - -")
            continue
        one = snapshot_one if kind == "package" else snapshot_host
        lines.append(f"{key} {one(tool, path, tmp)}")


def record(tool, out, corpus, large):
    lines = []
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for root, _, names in os.walk(corpus):
            for n in names:
                if n.endswith(".docx"):
                    files.append(os.path.join(root, n))
        for path in sorted(files):
            rel = os.path.relpath(path, corpus)
            lines.append(f"{rel} {snapshot_one(tool, path, tmp)}")
        if large:
            for rel, mb in LARGE:
                src = os.path.join(corpus, rel)
                if not os.path.exists(src):
                    continue
                big = os.path.join(tmp, "large.docx")
                with open(big, "wb") as f:
                    f.write(repeat_body(src, mb))
                lines.append(f"large:{rel}:{mb}MB {snapshot_one(tool, big, tmp)}")
            record_generated(tool, tmp, lines)
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(lines)} documents recorded in {out}")


def compare(old, new):
    def load(p):
        d = {}
        for line in open(p):
            parts = line.split(" ", 1)
            if len(parts) == 2:
                d[parts[0]] = parts[1].strip()
        return d
    a, b = load(old), load(new)
    bad = 0
    for k in sorted(set(a) | set(b)):
        if a.get(k) != b.get(k):
            bad += 1
            print(f"differs: {k}\n  before {a.get(k)}\n  after  {b.get(k)}")
    print(f"{len(a)} before, {len(b)} after, {bad} differ")
    return 1 if bad else 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "record":
        corpus = DEFAULT_CORPUS
        if "--corpus" in argv:
            corpus = argv[argv.index("--corpus") + 1]
        if not os.path.isdir(corpus):
            print(f"no corpus at {corpus}")
            return 0
        record(argv[2], argv[3], corpus, "--large" in argv)
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        return compare(argv[2], argv[3])
    print(__doc__)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
