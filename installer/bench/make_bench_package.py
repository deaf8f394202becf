#!/usr/bin/env python3
"""Writes the setup window benchmark's package: the stand-in program and about 256 MB of data in
2,000 files, a third of them incompressible and the rest text-like, Deflate, always the same bytes.

usage: make_bench_package.py OUTPUT_ZIP STANDIN_EXE"""
import random
import sys
import zipfile
from pathlib import Path

FILES = 2000
TOTAL_BYTES = 256 << 20
WORDS = ["kavrel ", "plenara ", "layout ", "página ", "impressão ", "margem ", "coluna ",
         "folha ", "cor ", "fonte ", "texto ", "imagem ", "\n"]


def main():
    output, standin = Path(sys.argv[1]), Path(sys.argv[2]).read_bytes()
    rng = random.Random(42)
    corpus = "".join(rng.choice(WORDS) + (str(rng.randrange(1000)) if rng.random() < 0.25 else "")
                     for _ in range(300_000)).encode()
    average = TOTAL_BYTES // FILES
    temporary = output.with_suffix(".partial")
    with zipfile.ZipFile(temporary, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        def add(name, data):
            archive.writestr(zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0)), data,
                             compress_type=zipfile.ZIP_DEFLATED)

        add("kavrel-atelo.exe", standin)
        for i in range(FILES):
            size = average // 5 + rng.randrange(average * 8 // 5)
            if i % 3 == 0:
                data = rng.randbytes(size)
            else:
                start = rng.randrange(len(corpus) - size) if size < len(corpus) else 0
                data = (corpus * (size // len(corpus) + 1))[start:start + size]
            add(f"dados/{i % 40}/arquivo-{i}.bin", data)
    temporary.replace(output)


if __name__ == "__main__":
    main()
