#!/usr/bin/python3
"""Converts every package in the folder given to plain text with the office
suite (soffice --headless --convert-to txt) and checks that the text holds
the text of every paragraph of every table cell of the main part (letters and
digits only, compared without the rest).  Prints one line per missing
paragraph and exits with their number."""
import glob
import os
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def letters(s):
    return "".join(c for c in s if c.isalnum())


def main(folder):
    packages = sorted(glob.glob(os.path.join(folder, "*.docx")))
    out = os.path.join(folder, "txt")
    os.makedirs(out, exist_ok=True)
    profile = "file://" + os.path.abspath(os.path.join(folder, "profile"))
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile, "--convert-to",
                    "txt:Text", "--outdir", out] + packages,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=False)
    missing = 0
    for package in packages:
        name = os.path.splitext(os.path.basename(package))[0]
        try:
            with open(os.path.join(out, name + ".txt"), encoding="utf-8", errors="replace") as f:
                converted = letters(f.read())
        except OSError:
            print("%s: not converted" % package)
            missing += 1
            continue
        root = ET.fromstring(zipfile.ZipFile(package).read("word/document.xml"))
        for tc in root.iter(W + "tc"):
            for p in tc.iter(W + "p"):
                t = letters("".join(t.text or "" for t in p.iter(W + "t")))
                if t and t not in converted:
                    print("%s: cell text %r missing" % (package, t[:40]))
                    missing += 1
    return missing


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
