#!/usr/bin/env python3
"""The setup window's benchmarks under Wine on lavapipe, each against a peer measured in the same
run, rounds alternating the two, medians. Not a pass/fail test.

1. Start-up: process start to the first presented frame of kavrel-plenara-setup.exe in window
   mode, against the shell's clear-only window (shell/bench/clear_window.cpp, --bench 1).
2. Install: the same package (setup-bench.exe, about 256 MB in 2,000 files) installed from the
   window, from the click on "Instalar" to the first presented frame of the installed screen,
   against the silent install (--silencioso --pasta ...), from process start to its exit. A
   silent run that fails at once (a folder on a drive that does not exist) shows what of that is
   the process's start and end.

Both setup runs use the program's opt-in report (KAVREL_SETUP_BENCH, window mode only); the
times come from the programs' monotonic clock, which Wine takes from CLOCK_MONOTONIC_RAW.

Run from the repository, under a private Xvfb display:
  cmake --preset windows && cmake --build --preset windows -j 8 --target all setup_window_bench
  scripts/xvfb-session /usr/bin/python3 installer/bench/setup_window_bench.py [BUILD_DIR] [ROUNDS]
BUILD_DIR is build/windows by default, ROUNDS 7. The programs run in a Wine prefix of their own
(BUILD_DIR/bench-wine), whose server is stopped at the end.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "installer", "tests", "window"))
import window_probe as probe  # noqa: E402

WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
LAVAPIPE = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
SIZE = (620, 440)
# Client-area points, as in the window test.
PRIMARY_BUTTON = (527, 394)
FOLDER_FIELD = (250, 162)


def now_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW)


def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


class Program:
    """One run of a Windows program whose report lines ("word T") are read as they come."""

    def __init__(self, program, *arguments, bench=None, settings=None):
        environment = dict(os.environ)
        if bench:
            environment["KAVREL_SETUP_BENCH"] = bench
        environment.update(settings or {})
        self.errors = tempfile.TemporaryFile()
        self.started = now_ns()
        self.process = subprocess.Popen([WINE_RUN, "--direct", program, *arguments],
                                        stdout=subprocess.PIPE, stderr=self.errors,
                                        env=environment)

    def read(self, word):
        return self.read_line(word)[0]

    def read_line(self, word):
        """The numbers of the next line that starts with `word`."""
        # Line by line, never to the end: processes that Wine starts may hold the pipe open.
        for line in self.process.stdout:
            fields = line.decode().split()
            if len(fields) >= 2 and fields[0] == word:
                return [int(field) for field in fields[1:]]
        raise RuntimeError(f"no '{word}' line; status {self.process.wait()}: {self.standard_error()}")

    def wait(self, timeout=300):
        status = self.process.wait(timeout=timeout)
        self.ended = now_ns()
        if status != 0:
            raise RuntimeError(f"status {status}: {self.standard_error()}")

    def standard_error(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")


def checked(start, at, end, what):
    if not start <= at <= end:
        raise RuntimeError(f"{what}: the program's clock does not match CLOCK_MONOTONIC_RAW")
    return (at - start) / 1e6


def first_present_clear(program):
    run = Program(program, "--bench", "1")
    at = run.read("first-present")
    run.wait()
    return checked(run.started, at, run.ended, "clear window")


def first_present_setup(program):
    run = Program(program, bench="start")
    at = run.read("first-present")
    run.wait()
    return checked(run.started, at, run.ended, "setup window")


def installed(parent):
    return os.path.isfile(os.path.join(parent, "Kavrel Plenara", "kavrel-atelo.exe"))


def install_silent(program, parent):
    run = Program(program, "--silencioso", "--pasta", windows_path(parent))
    run.wait()
    if not installed(parent):
        raise RuntimeError("the silent install left no program")
    return (run.ended - run.started) / 1e6, None


def silent_failing_at_once(program):
    run = Program(program, "--silencioso", "--pasta", "Q:\\nao\\existe")
    status = run.process.wait(timeout=300)
    if status == 0:
        raise RuntimeError("the install into a missing drive succeeded")
    return (now_ns() - run.started) / 1e6


def install_window(program, parent):
    run = Program(program, bench="install")
    run.read("first-present")
    origin = probe.wait_for(lambda: probe.find_panel(probe.grab_display(), SIZE), 120)
    if origin is None:
        raise RuntimeError("the window did not appear")
    time.sleep(0.5)
    probe.click(origin[0] + FOLDER_FIELD[0], origin[1] + FOLDER_FIELD[1])
    probe.key("ctrl+a")
    probe.type_text(windows_path(parent))
    time.sleep(0.5)
    clicked = now_ns()
    probe.click(origin[0] + PRIMARY_BUTTON[0], origin[1] + PRIMARY_BUTTON[1])
    started = run.read("installing")
    done = run.read("installed")
    run.wait()
    if not installed(parent):
        raise RuntimeError("the window install left no program")
    return checked(clicked, done, run.ended, "window install"), (done - started) / 1e6


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "windows"))
    rounds = max(1, int(sys.argv[2])) if len(sys.argv) > 2 else 7
    if "DISPLAY" not in os.environ:
        sys.exit("no DISPLAY: run it under scripts/xvfb-session")
    os.environ["KAVREL_WINE_DIR"] = os.path.join(build, "bench-wine")
    os.environ["VK_ICD_FILENAMES"] = LAVAPIPE
    os.environ["VK_DRIVER_FILES"] = LAVAPIPE
    clear = os.path.join(build, "shell", "bench", "shell_clear_window.exe")
    setup = os.path.join(build, "installer", "kavrel-plenara-setup.exe")
    bench_setup = os.path.join(build, "installer", "bench", "setup-bench.exe")
    scratch = tempfile.mkdtemp(prefix="setup-bench-")
    try:
        # Not measured: the prefix, the disk cache.
        first_present_clear(clear)
        first_present_setup(setup)
        install_silent(bench_setup, os.path.join(scratch, "warm-up"))

        start = {"setup": [], "clear": []}
        install = {"window": [], "silent": [], "worker": [], "failing": []}
        for round in range(rounds):
            cases = [("setup", first_present_setup, setup), ("clear", first_present_clear, clear)]
            for name, measure, program in cases[::1 if round % 2 == 0 else -1]:
                start[name].append(measure(program))
            cases = [("window", install_window), ("silent", install_silent)]
            for name, measure in cases[::1 if round % 2 == 1 else -1]:
                parent = os.path.join(scratch, f"{name}-{round}")
                total, worker = measure(bench_setup, parent)
                install[name].append(total)
                if worker is not None:
                    install["worker"].append(worker)
                shutil.rmtree(parent)
            install["failing"].append(silent_failing_at_once(bench_setup))
            print(f"round {round + 1}: first present setup {start['setup'][-1]:.0f} ms, "
                  f"clear {start['clear'][-1]:.0f} ms; install window {install['window'][-1]:.0f} ms "
                  f"(from its frame {install['worker'][-1]:.0f}), silent {install['silent'][-1]:.0f} ms "
                  f"(failing at once {install['failing'][-1]:.0f})", flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        subprocess.run([WINE_RUN, "--stop"])

    m = {name: statistics.median(values) for name, values in {**start, **install}.items()}
    print(f"\nsetup window under Wine on lavapipe, {rounds} rounds, medians")
    print(f"{'':44} {'setup':>10} {'peer':>10} {'ratio':>8}")
    print(f"{'start to first present (ms), peer clear-only':44} {m['setup']:10.0f} {m['clear']:10.0f} "
          f"{m['setup'] / m['clear']:7.2f}x  (target <= 1.5x)")
    print(f"{'install from the window (ms), peer silent':44} {m['window']:10.0f} {m['silent']:10.0f} "
          f"{m['window'] / m['silent']:7.2f}x  (target <= 1.1x)")
    print(f"{'  from the frame of the click, in-process':44} {m['worker']:10.0f}")
    print(f"{'  silent run failing at once':44} {'':10} {m['failing']:10.0f}")
    print(f"{'  window against silent less that':44} {m['window']:10.0f} "
          f"{m['silent'] - m['failing']:10.0f} {m['window'] / (m['silent'] - m['failing']):7.2f}x")


if __name__ == "__main__":
    main()
