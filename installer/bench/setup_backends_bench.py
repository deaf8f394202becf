#!/usr/bin/env python3
"""The setup window on Direct3D 12 against Vulkan under Wine on the backports' lavapipe (where
Wine's Direct3D 12 runs through vkd3d): from process start to the first presented frame, and the
steady frame (wall time of frames repainted back to back). One run per back end and round,
rounds alternating the two, medians, Direct3D 12's as a ratio of Vulkan's. Not a pass/fail test.

The runs use the program's opt-in report KAVREL_SETUP_BENCH=steady (first-present, then the
steady frames; their CPU time is left out, as the C runtime's clock() is wall time on
Windows); GPU_BACKEND picks the back end.

Run from the repository, under a private Xvfb display:
  cmake --preset windows && cmake --build --preset windows -j 8
  scripts/xvfb-session /usr/bin/python3 installer/bench/setup_backends_bench.py [BUILD_DIR] [ROUNDS]
BUILD_DIR is build/windows by default, ROUNDS 5. The programs run in the Wine prefix of
setup_window_bench.py (BUILD_DIR/bench-wine), whose server is stopped at the end.
"""

import os
import statistics
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from setup_window_bench import ROOT, WINE_RUN, Program, checked  # noqa: E402

BACKENDS = ("vulkan", "dx12")


def lavapipe_icd(build):
    """The backports' lavapipe ICD file that the build's Direct3D 12 tests use."""
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("KAVREL_D3D12_LAVAPIPE_ICD:"):
                return line.split("=", 1)[1].strip()
    sys.exit("the build has no KAVREL_D3D12_LAVAPIPE_ICD: configure the windows preset")


def measure(setup, backend):
    """Milliseconds to the first present, and per steady frame."""
    run = Program(setup, bench="steady", settings={"GPU_BACKEND": backend})
    at = run.read("first-present")
    frames, wall, _ = run.read_line("steady")
    run.wait()
    return checked(run.started, at, run.ended, backend), wall / frames / 1e6


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "windows"))
    rounds = max(1, int(sys.argv[2])) if len(sys.argv) > 2 else 5
    if "DISPLAY" not in os.environ:
        sys.exit("no DISPLAY: run it under scripts/xvfb-session")
    icd = lavapipe_icd(build)
    os.environ["KAVREL_WINE_DIR"] = os.path.join(build, "bench-wine")
    os.environ["VK_ICD_FILENAMES"] = icd
    os.environ["VK_DRIVER_FILES"] = icd
    setup = os.path.join(build, "installer", "kavrel-plenara-setup.exe")
    results = {backend: [] for backend in BACKENDS}
    try:
        for backend in BACKENDS:  # not measured: the prefix, the disk cache
            measure(setup, backend)
        for round in range(rounds):
            for backend in BACKENDS[::1 if round % 2 == 0 else -1]:
                results[backend].append(measure(setup, backend))
            print(f"round {round + 1}: " + "; ".join(
                f"{backend} first present {r[-1][0]:.0f} ms, steady frame {r[-1][1]:.2f} ms"
                for backend, r in results.items()), flush=True)
    finally:
        subprocess.run([WINE_RUN, "--stop"])

    m = {backend: [statistics.median(values) for values in zip(*runs)]
         for backend, runs in results.items()}
    print(f"\nsetup window under Wine on the backports' lavapipe, {rounds} rounds, medians")
    print(f"{'':36} {'dx12':>10} {'vulkan':>10} {'ratio':>8}")
    for i, what in enumerate(("start to first present (ms)", "steady frame (ms)")):
        print(f"{what:36} {m['dx12'][i]:10.2f} {m['vulkan'][i]:10.2f} "
              f"{m['dx12'][i] / m['vulkan'][i]:7.2f}x")


if __name__ == "__main__":
    main()
