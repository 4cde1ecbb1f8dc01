#!/usr/bin/env python3
"""Writes the archives that zip_tests reads: the same small UI tree packed by Python's zipfile (deflated, stored,
streamed with data descriptors, with an archive comment) and by Info-ZIP's zip, plus a few special ones.

Usage: make_test_zips.py OUTPUT_DIR

OUTPUT_DIR/src/ holds the plain files and OUTPUT_DIR/manifest.txt their entry paths (UTF-8, one a line), so the
test compares every extracted entry with the file it came from. Content is fixed (seeded), so the archives are
the same on every build except for Info-ZIP's time stamps.
"""
import io
import os
import random
import shutil
import subprocess
import sys
import zipfile


def tree():
    rng = random.Random(5)
    noise = bytes(rng.getrandbits(8) for _ in range(5000))
    css = "".join(".c%d { color: #%06x; margin: %dpx; }\n" % (i, rng.getrandbits(24), i % 17)
                  for i in range(6000)).encode()
    page = ("<html><head><title>$TITLE$</title><link rel=\"stylesheet\" href=\"css/big.css\"></head>"
            "<body><img src=\"images/a.png\"><p>\u4e2d\u6587</p></body></html>\n").encode("utf-8")
    return {
        "insui/install.htm": page,
        "insui/images/a.png": noise,
        "insui/css/big.css": css,
        "insui/empty.txt": b"",
        "insui/\u540d\u524d.txt": "\u540d\u524d\n".encode("utf-8"),
        "readme.txt": b"top level entry\n",
    }


class Unseekable(io.RawIOBase):
    """A write-only stream without tell or seek, so that zipfile writes data descriptors."""

    def __init__(self, sink):
        self.sink = sink

    def writable(self):
        return True

    def write(self, data):
        self.sink.write(data)
        return len(data)


def write_zip(path, files, compression, comment=b"", with_folders=False):
    with zipfile.ZipFile(path, "w", compression) as archive:
        if with_folders:
            for folder in sorted({name.rsplit("/", 1)[0] + "/" for name in files if "/" in name}):
                archive.writestr(folder, b"")
        for name, data in files.items():
            archive.writestr(name, data)
        archive.comment = comment


def write_streamed(path, files):
    with open(path, "wb") as out:
        with zipfile.ZipFile(Unseekable(out), "w", zipfile.ZIP_DEFLATED) as archive:
            for name, data in files.items():
                with archive.open(name, "w") as entry:
                    entry.write(data)


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    src = os.path.join(out, "src")
    files = tree()
    for name, data in files.items():
        path = os.path.join(src, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    with open(os.path.join(out, "manifest.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(name + "\n" for name in files))

    write_zip(os.path.join(out, "deflated.zip"), files, zipfile.ZIP_DEFLATED, with_folders=True)
    write_zip(os.path.join(out, "stored.zip"), files, zipfile.ZIP_STORED)
    # A comment that holds a false end-record signature: the reader must take the real one after it.
    write_zip(os.path.join(out, "comment.zip"), files, zipfile.ZIP_DEFLATED,
              comment=b"PK\x05\x06 looks like an end record " + b"x" * 300)
    write_streamed(os.path.join(out, "streamed.zip"), files)
    if shutil.which("zip"):
        subprocess.run(["zip", "-q", "-r", "-9", os.path.abspath(os.path.join(out, "infozip.zip")), "."],
                       cwd=src, check=True)

    # Small entries of both methods, so that random damage often hits a header.
    rng = random.Random(7)
    small = {"a.txt": b"alpha " * 40, "b.bin": bytes(rng.getrandbits(8) for _ in range(300)),
             "dir/c.htm": b"<p>" + b"gamma " * 30 + b"</p>", "dir/d.css": b"p { color: red; }\n"}
    with zipfile.ZipFile(os.path.join(out, "small.zip"), "w") as archive:
        for i, (name, data) in enumerate(small.items()):
            archive.writestr(name, data, zipfile.ZIP_DEFLATED if i % 2 == 0 else zipfile.ZIP_STORED)

    # Names that try to leave their folder, beside one harmless entry.
    with zipfile.ZipFile(os.path.join(out, "unsafe.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        for name in ("../evil.txt", "/abs.txt", "a/../../b.txt", "ok/..", "ok.txt"):
            archive.writestr(zipfile.ZipInfo(name), b"payload\n")

    # 8 MiB of zeros deflate to a few KiB: the test makes the stated size lie about it.
    with zipfile.ZipFile(os.path.join(out, "bomb.zip"), "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        archive.writestr("zeros.bin", bytes(8 << 20))

    with zipfile.ZipFile(os.path.join(out, "empty.zip"), "w"):
        pass


if __name__ == "__main__":
    main()
