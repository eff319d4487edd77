#!/usr/bin/env python3
"""Prints COUNT bytes found at virtual ADDRESS (hex) of a linked PE or 64-bit
Mach-O program, read through its section table, so that a program no machine
here can run still shows what its data holds.

    image_bytes.py IMAGE ADDRESS COUNT > bytes.bin
"""
import struct
import sys


def pe_sections(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        return None
    count, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    base = struct.unpack_from("<Q", image, optional + 24)[0] if magic == 0x20B else \
        struct.unpack_from("<I", image, optional + 28)[0]
    table = optional + optional_size
    for i in range(count):
        at = table + 40 * i
        virtual_size, address, raw_size, raw_offset = struct.unpack_from("<IIII", image, at + 8)
        yield base + address, min(virtual_size, raw_size), raw_offset


def macho_sections(image):
    if struct.unpack_from("<I", image, 0)[0] != 0xFEEDFACF:
        return None
    commands = struct.unpack_from("<I", image, 16)[0]
    at = 32
    for _ in range(commands):
        command, size = struct.unpack_from("<II", image, at)
        if command == 0x19:  # LC_SEGMENT_64
            for k in range(struct.unpack_from("<I", image, at + 64)[0]):
                section = at + 72 + 80 * k
                address, length = struct.unpack_from("<QQ", image, section + 32)
                offset = struct.unpack_from("<I", image, section + 48)[0]
                yield address, length, offset
        at += size


def main():
    path, address, count = sys.argv[1], int(sys.argv[2], 16), int(sys.argv[3])
    image = open(path, "rb").read()
    sections = image[:2] == b"MZ" and pe_sections(image) or macho_sections(image)
    if sections is None:
        sys.exit("%s: neither a PE nor a 64-bit Mach-O program" % path)
    for start, length, offset in sections:
        if start <= address and address + count <= start + length:
            sys.stdout.buffer.write(image[offset + address - start:offset + address - start + count])
            return
    sys.exit("%s: no section holds %d bytes at 0x%x" % (path, count, address))


main()
