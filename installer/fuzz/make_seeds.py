#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus: small ZIP archives in the layouts libzip writes and reads
(stored and Deflate entries, data descriptors left out, Zip64 end records, the Unicode path field),
with the names an attacker would try, and a few removal lists.

Usage: make_seeds.py OUTPUT_FOLDER   (writes OUTPUT_FOLDER/zip and OUTPUT_FOLDER/removal_list)
"""

import pathlib
import shutil
import struct
import sys
import zlib

UTF8_FLAG = 0x0800


def deflate(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def unicode_path_field(stored_name, name):
    body = struct.pack("<BI", 1, zlib.crc32(stored_name)) + name
    return struct.pack("<HH", 0x7075, len(body)) + body


def archive(entries, zip64=False, comment=b""):
    """entries: (name bytes, data bytes, method, flags, central extra field)."""
    out = bytearray()
    central = bytearray()
    for name, data, method, flags, extra in entries:
        crc = zlib.crc32(data)
        packed = deflate(data) if method == 8 else data
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x21, crc,
                           len(packed), len(data), len(name), 0)
        out += name + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0x21,
                               crc, len(packed), len(data), len(name), len(extra), 0, 0, 0, 0,
                               offset)
        central += name + extra
    directory_offset = len(out)
    out += central
    count = len(entries)
    if zip64:
        end64 = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                           len(central), directory_offset)
        out += struct.pack("<IIQI", 0x07064B50, 0, end64, 1)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                           len(comment))
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central),
                           directory_offset, len(comment))
    return bytes(out + comment)


def entry(name, data=b"", method=0, flags=0, extra=b""):
    return (name, data, method, flags, extra)


def text(size):
    return (b"Kavrel Atelo " * (size // 13 + 1))[:size]


ARCHIVES = {
    "package": [
        entry(b"kavrel-atelo.exe", b"MZ" + text(200), 8),
        entry(b"LEIA-ME.txt", text(60)),
        entry(b"licencas/", b""),
        entry(b"licencas/zlib.txt", text(300), 8),
    ],
    "climbing": [
        entry(b"../x.txt", b"x"),
        entry(b"a/../../x.txt", b"x"),
        entry(b"a/b/../c.txt", b"c"),
        entry(b"./a/./b.txt", b"b"),
        entry(b"a/../", b""),
    ],
    "absolute": [
        entry(b"/etc/passwd", b"x"),
        entry(b"C:/Windows/x.txt", b"x"),
        entry(b"C:x.txt", b"x"),
        entry(b"\\\\server\\share\\x.txt", b"x"),
        entry(b"\\\\?\\C:\\x.txt", b"x"),
        entry(b"\\\\.\\pipe\\x", b"x"),
        entry(b"a/C:/x.txt", b"x"),
        entry(b"C:", b""),
    ],
    "nul": [
        entry(b"safe.txt\0/../../x.txt", b"x"),
        entry(b"named.txt", b"n", extra=unicode_path_field(b"named.txt", b"na\0/../me.txt")),
        entry(b"field.txt", b"f", extra=unicode_path_field(b"field.txt", b"..\\fora.txt")),
    ],
    "backslashes": [
        entry(b"a\\b\\c.txt", b"c", 8),
        entry(b"a\\..\\..\\x.txt", b"x"),
        entry(b"pasta\\", b""),
        entry(b"a/\\/b.txt", b"b"),
    ],
    "windows_names": [
        entry(b"CON", b"x"),
        entry(b"aux.txt", b"x"),
        entry(b"ponto. ", b"x"),
        entry(b"a:b", b"x"),
        entry(b"pipe|.txt", b"x"),
        entry("COM\u00b9.txt".encode(), b"x", flags=UTF8_FLAG),
        entry("licen\u00e7as/\u00e1rvore.txt".encode(), b"x", flags=UTF8_FLAG),
        entry(b"caf\x82.txt", b"x"),
        entry(b"\xff\xfe.txt", b"x", flags=UTF8_FLAG),
    ],
    "zip64": [
        entry(b"kavrel-atelo.exe", text(100), 8),
        entry(b"../x.txt", b"x"),
    ],
    "empty": [],
}


LISTS = {
    "installed": b"kavrel-atelo.exe\nkavrel.exe\nLEIA-ME.txt\nlicencas\\zlib.txt\ndesinstalar.exe\n",
    "crlf": b"kavrel-atelo.exe\r\nlicencas\\zlib.txt\r\n\r\ndesinstalar.exe\r\nsem-fim.txt\r",
    "skipped": b"\n".join([
        b"", b"desinstalar.exe", b"C:\\Windows\\win.ini", b"\\x.txt", b"..\\x.txt",
        b"a\\..\\..\\x.txt", b"a..b.txt", b".", b"C:", b"D:x.txt", b"\\\\?\\C:\\x.txt",
    ]),
    "absolute_inside": b"\n".join([
        b"C:\\Users\\ana\\AppData\\Local\\Programs\\Kavrel Plenara\\x.txt",
        b"c:/Users/ana/AppData/Local/Programs/Kavrel Plenara/y.txt",
        b"\\Users\\ana\\AppData\\Local\\Programs\\Kavrel Plenara\\z.txt",
        b"D:\\Apps\\Kavrel Plenara\\a\\b.txt",
        b"\\Apps\\Kavrel Plenara\\c.txt",
        b"\\\\server\\share\\Kavrel Plenara\\d.txt",
        b"//server/share/Kavrel Plenara/sub/e.txt",
        b"\\Kavrel Plenara\\f.txt",
    ]) + b"\n",
    "not_utf8": b"caf\xe9.txt\n\xff\xfe\nlicencas\\\x80.txt\n",
}


def main():
    out = pathlib.Path(sys.argv[1])
    for kind in ("zip", "removal_list"):
        shutil.rmtree(out / kind, ignore_errors=True)
        (out / kind).mkdir(parents=True)
    for name, entries in ARCHIVES.items():
        (out / "zip" / f"{name}.zip").write_bytes(archive(entries, zip64=name == "zip64"))
    (out / "zip" / "comment.zip").write_bytes(
        archive(ARCHIVES["climbing"], comment=b"PK\x05\x06 not the end"))
    for name, body in LISTS.items():
        (out / "removal_list" / f"{name}.txt").write_bytes(body)


if __name__ == "__main__":
    main()
