#!/usr/bin/env python3
"""Writes the packages that the end-to-end tests embed in variants of the setup program.

usage: make_packages.py OUTPUT_FOLDER STANDIN_EXE"""
import random
import sys
import zipfile
from pathlib import Path


def write_zip(path, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", compression=method) as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = method
            archive.writestr(info, data)


def patch_name(data, old, new):
    """Replaces an entry name in both the local header and the central directory (same length)."""
    assert len(old) == len(new)
    return data.replace(old, new)


def main():
    out = Path(sys.argv[1])
    standin = Path(sys.argv[2]).read_bytes()
    out.mkdir(parents=True, exist_ok=True)

    (out / "not-a-zip.zip").write_bytes(b"isto nao e um arquivo zip\n" * 10)
    write_zip(out / "empty.zip", [])

    # A stored entry whose data no longer matches its CRC-32.
    write_zip(out / "bad-crc.zip", [("kavrel-atelo.exe", standin), ("dados.txt", b"A" * 4000)],
              zipfile.ZIP_STORED)
    data = bytearray((out / "bad-crc.zip").read_bytes())
    marker = data.index(b"A" * 4000)
    data[marker + 100] = ord("B")
    (out / "bad-crc.zip").write_bytes(bytes(data))

    write_zip(out / "only-directories.zip", [("pasta/", b""), ("pasta/sub/", b""), ("outra/", b"")])

    unsafe = [
        ("kavrel-atelo.exe", standin),
        ("../fora-1.txt", b"x"),
        ("..\\fora-2.txt", b"x"),
        ("a/../../fora-3.txt", b"x"),
        ("x/C:/fora-4.txt", b"x"),
        ("CON", b"x"),
        ("sub/aux.txt", b"x"),
        ("a:b", b"x"),  # a drive prefix: written as "b"
        ("dados:fluxo", b"x"),
        ("ponto.", b"x"),
        ("espaco ", b"x"),
        ("nul@byte.txt", b"x"),
        ("/raiz/seguro.txt", b"dentro"),
        ("C:/drive/seguro.txt", b"dentro"),
        ("ok/seguro.txt", b"dentro"),
    ]
    write_zip(out / "unsafe-names.zip", unsafe)
    data = (out / "unsafe-names.zip").read_bytes()
    (out / "unsafe-names.zip").write_bytes(patch_name(data, b"nul@byte.txt", b"nul\0byte.txt"))

    # Many files, so that the window's installing screen stays up for seconds (the time goes by
    # file, not by byte): the two programs and 5000 files of 2 kB that do not compress.
    noise = random.Random(2026)
    large = [("kavrel-atelo.exe", standin), ("kavrel.exe", standin)]
    large += [(f"dados/{i:04}.bin", noise.randbytes(2_000)) for i in range(5000)]
    write_zip(out / "large.zip", large, zipfile.ZIP_STORED)


if __name__ == "__main__":
    main()
