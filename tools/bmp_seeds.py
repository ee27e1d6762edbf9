#!/usr/bin/env python3
"""Writes the seed files of the BMP fuzz target: one small picture for each
header the reader knows (OS/2 1.x and 2.x, Windows 3 to 5), each bit count,
channel masks in the header and after it, top-down rows, colour tables shorter
than the bit count allows, and run-length data that uses every escape (end of
line, move, literal runs of odd length, end of picture). Each decodes, so the
fuzzer starts from files that reach the end of every path.

    tools/bmp_seeds.py fuzz/corpus/fuzz_bmp
"""
import os
import struct
import sys


def file_header(total, offset):
    return b"BM" + struct.pack("<IHHI", total, 0, 0, offset)


def info(size, w, h, bits, comp=0, image=0, used=0, masks=None, alpha=None):
    body = struct.pack("<iiHHIIiiII", w, h, 1, bits, comp, image, 2835, 2835, used, 0)
    if size >= 52:
        body += struct.pack("<III", *(masks or (0, 0, 0)))
    if size >= 56:
        body += struct.pack("<I", alpha or 0)
    body += b"\0" * (size - 4 - len(body))
    return struct.pack("<I", size) + body


def os2v2(size, w, h, bits, comp=0, image=0, used=0):
    body = struct.pack("<iiHHIIiiII", w, h, 1, bits, comp, image, 0, 0, used, 0)
    return struct.pack("<I", size) + body[: size - 4].ljust(size - 4, b"\0")


def core(w, h, bits):
    return struct.pack("<IHhHH", 12, w, h, 1, bits)


def palette(n, entry=4):
    out = b""
    for i in range(n):
        rgb = bytes(((i * 37) & 255, (i * 91) & 255, (i * 53) & 255))
        out += rgb + (b"\0" if entry == 4 else b"")
    return out


def rows(w, h, bits, pick):
    stride = ((w * bits + 31) // 32) * 4
    out = b""
    for y in range(h):
        bitsrow = 0
        nbits = 0
        row = bytearray()
        for x in range(w):
            bitsrow = (bitsrow << bits) | (pick(x, y) & ((1 << bits) - 1))
            nbits += bits
            while nbits >= 8:
                nbits -= 8
                row.append((bitsrow >> nbits) & 255)
        if nbits:
            row.append((bitsrow << (8 - nbits)) & 255)
        out += bytes(row).ljust(stride, b"\0")
    return out


def whole(header, table, pixels, extra=b""):
    offset = 14 + len(header) + len(extra) + len(table)
    total = offset + len(pixels)
    return file_header(total, offset) + header + extra + table + pixels


def seeds():
    s = {}
    w, h = 5, 3
    for bits in (1, 4, 8):
        n = 1 << bits
        used = min(n, 3)
        pix = rows(w, h, bits, lambda x, y: (x + y) % used)
        s[f"info40_{bits}bit_short_table.bmp"] = whole(info(40, w, h, bits, used=used), palette(used), pix)
        s[f"core_{bits}bit.bmp"] = whole(core(w, h, bits), palette(n, 3), pix)
        s[f"os2v2_{bits}bit.bmp"] = whole(os2v2(64, w, h, bits), palette(n), pix)
        s[f"v5_{bits}bit_topdown.bmp"] = whole(info(124, w, -h, bits, used=used), palette(used), pix)
    s["os2v2_16_8bit.bmp"] = whole(os2v2(16, w, h, 8), palette(256), rows(w, h, 8, lambda x, y: x * 40 + y))
    for bits in (16, 24, 32):
        pix = rows(w, h, bits, lambda x, y: (x * 0x1357 + y * 0x2468 + 0x10305) & ((1 << bits) - 1))
        s[f"info40_{bits}bit.bmp"] = whole(info(40, w, h, bits), b"", pix)
        s[f"v4_{bits}bit_topdown.bmp"] = whole(info(108, w, -h, bits), b"", pix)
    pix16 = rows(w, h, 16, lambda x, y: (x * 2113 + y * 71) & 0xFFFF)
    pix32 = rows(w, h, 32, lambda x, y: (x * 0x10203 + y * 0x40506) & 0xFFFFFFFF)
    m565 = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    s["info40_16bit_565_masks_after.bmp"] = whole(info(40, w, h, 16, comp=3), b"", pix16, m565)
    s["info40_32bit_alphamasks_after.bmp"] = whole(
        info(40, w, h, 32, comp=6), b"", pix32, struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000))
    s["v2_52_16bit_444_masks.bmp"] = whole(info(52, w, h, 16, comp=3, masks=(0xF00, 0xF0, 0xF)), b"", pix16)
    s["v3_56_32bit_masks.bmp"] = whole(
        info(56, w, h, 32, comp=3, masks=(0x3FF00000, 0xFFC00, 0x3FF), alpha=0xC0000000), b"", pix32)
    s["v5_32bit_bgr_masks_topdown.bmp"] = whole(info(124, w, -h, 32, comp=3, masks=(0xFF, 0xFF00, 0xFF0000)), b"", pix32)
    # Run-length data: runs, end of line, a move, literal runs even and odd, end.
    rle8 = bytes([3, 1, 0, 0, 0, 2, 1, 1, 2, 2, 0, 0, 0, 3, 1, 2, 1, 0, 1]) + b"\0"
    s["rle8_escapes.bmp"] = whole(info(40, 6, 4, 8, comp=1, image=len(rle8), used=3), palette(3), rle8)
    rle8b = bytes([0, 4, 1, 2, 2, 1, 2, 0, 0, 0, 0, 5, 2, 1, 0, 1, 2, 0])
    s["rle8_literal_then_cut.bmp"] = whole(info(40, 6, 3, 8, comp=1, used=3), palette(3), rle8b)
    rle4 = bytes([5, 0x12, 0, 0, 0, 3, 0x21, 0x30, 0, 2, 1, 0, 2, 0x33, 0, 1])
    s["rle4_escapes.bmp"] = whole(info(40, 6, 3, 4, comp=2, image=len(rle4), used=4), palette(4), rle4)
    s["os2v2_rle4.bmp"] = whole(os2v2(64, 6, 3, 4, comp=2, used=4), palette(4), rle4)
    return s


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/fuzz_bmp"
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(seeds().items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
