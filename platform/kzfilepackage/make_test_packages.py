#!/usr/bin/env python3
"""Writes the packages that filepackage_tests reads, made by scripts/make-filepackage from folders written here.

Usage: make_test_packages.py MAKE_FILEPACKAGE OUTPUT_DIR

OUTPUT_DIR/src/ is the tree of package.kzfp and OUTPUT_DIR/manifest.txt its entry paths (UTF-8, one a line);
small.kzfp holds a few short entries, so that random damage often hits the header or the index.
"""
import os
import random
import shutil
import subprocess
import sys


def write_tree(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def main():
    tool, out = sys.argv[1], sys.argv[2]
    shutil.rmtree(out, ignore_errors=True)
    rng = random.Random(11)
    files = {
        "insui/install.htm": "<html><body><p>$TITLE$ \u4e2d\u6587</p></body></html>\n".encode("utf-8"),
        "insui/images/a.png": rng.randbytes(3000),
        "insui/big.bin": rng.randbytes(3 << 20),
        "insui/empty.txt": b"",
        "insui/\u540d\u524d.txt": "\u540d\u524d\n".encode("utf-8"),
        "readme.txt": b"top level entry\n",
    }
    write_tree(os.path.join(out, "src"), files)
    with open(os.path.join(out, "manifest.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(name + "\n" for name in files))
    subprocess.run([sys.executable, tool, os.path.join(out, "package.kzfp"), os.path.join(out, "src")], check=True)

    small = {"a.txt": b"alpha " * 20, "b.bin": rng.randbytes(100),
             "dir/c.htm": b"<p>gamma</p>", "dir/d.css": b"p { color: red; }\n"}
    write_tree(os.path.join(out, "small"), small)
    subprocess.run([sys.executable, tool, os.path.join(out, "small.kzfp"), os.path.join(out, "small")], check=True)


if __name__ == "__main__":
    main()
