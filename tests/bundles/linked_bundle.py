#!/usr/bin/env python3
"""Reads a bundle out of a linked program that no machine here runs, at the
address of its symbol, through image_bytes.py, and checks it against the
folder it was made from: every stored path of the manifest (one a line, in
byte order), each file's bytes, its alignment and the zero byte after it.

    linked_bundle.py IMAGE_BYTES_PY IMAGE ADDRESS FOLDER MANIFEST ALIGNMENT ZERO
"""
import os
import struct
import subprocess
import sys


def main():
    reader, image, address, folder, manifest, alignment, zero = sys.argv[1:8]
    address, alignment, zero = int(address, 16), int(alignment), zero == "1"

    def read(offset, count):
        return subprocess.run([sys.executable, reader, image, "%x" % (address + offset), str(count)],
                              check=True, stdout=subprocess.PIPE).stdout

    count, version = struct.unpack("<II", read(0, 8))
    if version != 2:
        sys.exit("FAIL: the index says format %d" % version)
    entries = [struct.unpack_from("<IIII", read(16 + 48 * i, 16)) for i in range(count)]
    end = max([16 + 48 * count] + [at + size + zero for _, _, at, size in entries])
    data = read(0, end)
    want = open(manifest, "rb").read().decode("utf-8").splitlines()
    problems = []
    paths = [data[name:name + length].decode("utf-8") for name, length, _, _ in entries]
    if paths != want:
        problems.append("stored paths %r, manifest %r" % (paths, want))
    for path, (name, length, at, size) in zip(paths, entries):
        if data[name + length] != 0:
            problems.append("%s: no zero byte after the name" % path)
        with open(os.path.join(folder, path), "rb") as f:
            if data[at:at + size] != f.read():
                problems.append("%s: bytes differ from the file" % path)
        if (address + at) % alignment != 0:
            problems.append("%s: data at 0x%x not aligned to %d" % (path, address + at, alignment))
        if zero and data[at + size] != 0:
            problems.append("%s: no zero byte after the data" % path)
    if problems:
        sys.exit("FAIL: " + "; ".join(problems))
    print("ok: %d files read back from the linked program" % count)


main()
