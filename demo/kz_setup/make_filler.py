#!/usr/bin/env python3
"""Writes the demo setup package's filler: SIZE bytes that no compressor can shrink, the same on every build
(SHA-256 of a fixed label and a block counter), so that the package and its MD5 change only with the code.

    make_filler.py OUTPUT SIZE
"""
import hashlib
import os
import sys


def filler(size):
    blocks = bytearray()
    counter = 0
    while len(blocks) < size:
        blocks += hashlib.sha256(b"Torvane demo setup filler %d" % counter).digest()
        counter += 1
    return bytes(blocks[:size])


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    output, size = argv[1], int(argv[2])
    partial = output + ".part"
    with open(partial, "wb") as f:
        f.write(filler(size))
    os.replace(partial, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
