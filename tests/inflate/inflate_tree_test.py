#!/usr/bin/env python3
"""Every file of a real tree as gzip members of every kind, decoded by the
bundle headers' decoder and compared byte for byte (inflate_tree_check).

The members come from the gzip program at levels 1-9 (with the file's name)
and from zlib through Python at several levels, strategies, window and memory
sizes, with full and sync flushes (stored and empty blocks between others),
stored only, and with every optional header field.

inflate_tree_test.py [--sample N] WORK CHECK [ARGUMENTS...]
With --sample, only every Nth header of the tree (for a checker that runs
under an emulator). CHECK with its ARGUMENTS is the command that checks."""
import glob
import os
import shutil
import subprocess
import sys
import zlib

arguments = sys.argv[1:]
sample = 1
if arguments[:1] == ["--sample"]:
    sample = int(arguments[1])
    arguments = arguments[2:]
work, check = arguments[0], arguments[1:]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

headers = sorted(glob.glob("/usr/include/*.h"))
binaries = [p for p in ("/usr/bin/ls", "/usr/bin/gzip") if os.path.exists(p)]
if len(headers) < 50 or not binaries:
    sys.exit("inflate_tree_test: too few files under /usr/include or /usr/bin")
headers = headers[::sample]

members = open(os.path.join(work, "members.bin"), "wb")
index = open(os.path.join(work, "index.txt"), "w")
offset = 0


def add(member, variant, path):
    global offset
    members.write(member)
    index.write("%d %d %s %s\n" % (offset, len(member), variant, path))
    offset += len(member)


def gzip_member(data, level=6, wbits=15, mem_level=8, strategy=zlib.Z_DEFAULT_STRATEGY,
                flush_every=0, flush=zlib.Z_SYNC_FLUSH):
    z = zlib.compressobj(level, zlib.DEFLATED, 16 + wbits, mem_level, strategy)
    if not flush_every:
        return z.compress(data) + z.flush()
    out = []
    for at in range(0, len(data), flush_every):
        out.append(z.compress(data[at:at + flush_every]))
        out.append(z.flush(flush))
    return b"".join(out) + z.flush()


def with_fields(data, level):
    """A member whose header has an extra field, a name, a comment and its
    own CRC-32."""
    z = zlib.compressobj(level, zlib.DEFLATED, -15)
    header = bytearray(b"\x1f\x8b\x08\x1e\0\0\0\0\0\xff")
    header += b"\x06\0AB\x02\0xy" + b"file.name\0" + b"a comment\0"
    header += (zlib.crc32(header) & 0xffff).to_bytes(2, "little")
    trailer = zlib.crc32(data).to_bytes(4, "little") + (len(data) & 0xffffffff).to_bytes(4, "little")
    return bytes(header) + z.compress(data) + z.flush() + trailer


variants = {
    "level0": lambda d: gzip_member(d, 0),
    "level1": lambda d: gzip_member(d, 1),
    "level4": lambda d: gzip_member(d, 4),
    "level9": lambda d: gzip_member(d, 9),
    "filtered": lambda d: gzip_member(d, 6, strategy=zlib.Z_FILTERED),
    "huffman": lambda d: gzip_member(d, 6, strategy=zlib.Z_HUFFMAN_ONLY),
    "rle": lambda d: gzip_member(d, 6, strategy=zlib.Z_RLE),
    "fixed": lambda d: gzip_member(d, 6, strategy=zlib.Z_FIXED),
    "window9": lambda d: gzip_member(d, 9, wbits=9),
    "memlevel1": lambda d: gzip_member(d, 9, mem_level=1),
    "syncflush": lambda d: gzip_member(d, 6, flush_every=1000),
    "fullflush": lambda d: gzip_member(d, 6, flush_every=30000, flush=zlib.Z_FULL_FLUSH),
    "fields": lambda d: with_fields(d, 6),
}

for path in headers + binaries:
    with open(path, "rb") as f:
        data = f.read()
    for name, make in variants.items():
        add(make(data), name, path)

# The gzip program, each level over a copy of the tree at once.
copies = os.path.join(work, "copies")
os.makedirs(copies)
sources = []
for n, path in enumerate(headers + binaries):
    copy = os.path.join(copies, "%d" % n)
    shutil.copyfile(path, copy)
    sources.append((copy, path))
for level in range(1, 10):
    subprocess.run(["gzip", "-k", "-f", "-%d" % level, "-S", ".%d.gz" % level] +
                   [c for c, _ in sources], check=True)
    for copy, path in sources:
        with open(copy + ".%d.gz" % level, "rb") as f:
            add(f.read(), "gzip-%d" % level, path)
        os.remove(copy + ".%d.gz" % level)
shutil.rmtree(copies)

members.close()
index.close()
sys.exit(subprocess.run(check + [os.path.join(work, "members.bin"),
                         os.path.join(work, "index.txt")]).returncode)
