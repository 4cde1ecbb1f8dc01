#!/usr/bin/env python3
"""Writes the UI packages that htmlview_tests reads: one small page tree as a folder, as a zip file and as a
file package (through scripts/make-filepackage), plus a second zip with a different page.

Usage: make_test_ui.py OUTPUT_DIR MAKE_FILEPACKAGE
"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib


def png(width, height, rgb):
    """A real PNG of one colour, so that the engine decodes what it is served."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


PAGE = """<html><head><title>$PageTitle$</title><link rel="stylesheet" href="css/main.css"></head>
<body>
<h1 id="title">$Title$</h1>
<p id="licence">$LicenseContent$</p>
<p id="kept">$NoSuchKey$ costs 5 $</p>
<img id="logo" src="images/a.png">
<div id="WIN_CLOSE">x</div><div id="WIN-MIN">_</div><div id="WIN_MAX">o</div><div id="win_close">c</div>
<div id="noid"></div>
<input type="text" id="edit" value="abcdef">
<div id="notedit">plain</div>
<menu id="menu">
  <li kz_command="undo">Undo</li>
  <li kz_command="copy">Copy</li>
  <li kz_command="copy" id="secondcopy">Copy again</li>
  <li kz_command="cut">Cut</li>
  <li kz_command="paste">Paste</li>
  <li kz_command="paste_and_go">Paste and go</li>
  <li kz_command="delete" id="delete">Delete</li>
  <li kz_command="select_all">Select all</li>
  <li kz-listen="other unableTextPaste" id="listenpaste">Listens to paste</li>
  <li kz-listen="unableTextPasteLonger" id="longer">Longer word</li>
  <li kz_command="copy" kz-click="text.cut" id="both">Both</li>
  <li kz-click="text.delete" id="clickdelete">Delete by click</li>
</menu>
</body></html>
"""

TREE = {
    "insui/install.htm": PAGE.encode("utf-8"),
    "insui/css/main.css": b"body { margin: 0; background: #ffffff; } h1 { margin: 0; color: #102030; }\n",
    "insui/images/a.png": png(4, 4, (200, 10, 10)),
}

OTHER_PAGE = b'<html><body><h1 id="title">from the other package</h1></body></html>'


def main():
    out, make_filepackage = sys.argv[1], sys.argv[2]
    shutil.rmtree(out, ignore_errors=True)
    folder = os.path.join(out, "folder")
    for name, data in TREE.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    with zipfile.ZipFile(os.path.join(out, "insui.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in TREE.items():
            z.writestr(name, data)
    # The other package is padded with an archive comment to the size of the first, so that it can stand in for
    # the first one's mapping.
    other = os.path.join(out, "other.zip")
    for comment_length in (0, None):
        if comment_length is None:
            comment_length = os.path.getsize(os.path.join(out, "insui.zip")) - os.path.getsize(other)
        with zipfile.ZipFile(other, "w", zipfile.ZIP_DEFLATED) as z:
            z.comment = b"p" * comment_length
            z.writestr("insui/install.htm", OTHER_PAGE)
    subprocess.check_call([sys.executable, make_filepackage, os.path.join(out, "insui.kzp"), folder])
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
