#!/usr/bin/env python3
"""Writes a DNG without an embedded preview that declares a sensor of any size.

The file holds only its TIFF structure (about 4 KB): a reader that trusts the
header finds the raw data missing. With --sparse it is extended, as a sparse
stretch that costs nothing on disk, to the length its raw data would take, so
that it reads as complete (zeros).

    make_previewless_dng.py out.dng 11000 12000            # Bayer mosaic, 16 bit
    make_previewless_dng.py out.dng 7500 7500 --linear     # LinearRaw, 3 x 16 bit
    make_previewless_dng.py out.dng 7500 7500 --linear --sparse
"""

import argparse
import struct

BYTE, ASCII, SHORT, LONG, RATIONAL, SRATIONAL = 1, 2, 3, 4, 5, 10
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SRATIONAL: 8}
RAW_OFFSET = 4096


def entry(tag, kind, values):
    if kind == ASCII:
        data = values.encode() + b"\0"
        return tag, kind, len(data), data
    if kind in (RATIONAL, SRATIONAL):
        fmt = "<ii" if kind == SRATIONAL else "<II"
        data = b"".join(struct.pack(fmt, n, d) for n, d in values)
        return tag, kind, len(values), data
    fmt = {BYTE: "<B", SHORT: "<H", LONG: "<I"}[kind]
    return tag, kind, len(values), b"".join(struct.pack(fmt, v) for v in values)


def dng(width, height, linear):
    samples = 3 if linear else 1
    raw_bytes = width * height * 2 * samples
    entries = [
        entry(0x00FE, LONG, [0]),
        entry(0x0100, LONG, [width]),
        entry(0x0101, LONG, [height]),
        entry(0x0102, SHORT, [16] * samples),
        entry(0x0103, SHORT, [1]),
        entry(0x0106, SHORT, [34892 if linear else 32803]),
        entry(0x010F, ASCII, "Brinvale"),
        entry(0x0110, ASCII, "Test Camera"),
        entry(0x0111, LONG, [RAW_OFFSET]),
        entry(0x0112, SHORT, [1]),
        entry(0x0115, SHORT, [samples]),
        entry(0x0116, LONG, [height]),
        entry(0x0117, LONG, [raw_bytes & 0xFFFFFFFF]),
    ]
    if not linear:
        entries += [entry(0x828D, SHORT, [2, 2]), entry(0x828E, BYTE, [0, 1, 1, 2])]
    entries += [
        entry(0xC612, BYTE, [1, 4, 0, 0]),
        entry(0xC614, ASCII, "Brinvale Test Camera"),
        entry(0xC61D, SHORT, [4095] * samples),
        entry(0xC621, SRATIONAL, [(1, 1), (0, 1), (0, 1), (0, 1), (1, 1), (0, 1),
                                  (0, 1), (0, 1), (1, 1)]),
        entry(0xC628, RATIONAL, [(1, 1)] * 3),
        entry(0xC65A, SHORT, [21]),
    ]
    ifd_offset = 8
    outside = ifd_offset + 2 + 12 * len(entries) + 4
    head, tail = struct.pack("<H", len(entries)), b""
    for tag, kind, count, data in entries:
        head += struct.pack("<HHI", tag, kind, count)
        if len(data) <= 4:
            head += data.ljust(4, b"\0")
        else:
            head += struct.pack("<I", outside + len(tail))
            tail += data + (b"\0" if len(data) & 1 else b"")
    out = b"II*\0" + struct.pack("<I", ifd_offset) + head + struct.pack("<I", 0) + tail
    assert len(out) <= RAW_OFFSET
    return out.ljust(RAW_OFFSET, b"\0"), RAW_OFFSET + raw_bytes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("--linear", action="store_true", help="LinearRaw, 3 x 16 bit")
    parser.add_argument("--sparse", action="store_true",
                        help="extend to the full length of the raw data, sparsely")
    args = parser.parse_args()
    header, full_length = dng(args.width, args.height, args.linear)
    with open(args.path, "wb") as out:
        out.write(header)
        if args.sparse:
            out.truncate(full_length)


if __name__ == "__main__":
    main()
