"""The demonstration window under Wine, on lavapipe, on a private Xvfb display.

Usage: demo_window_test.py WINE_RUN DEMO_EXE. Needs DISPLAY (scripts/xvfb-session) and
KAVREL_WINE_DIR. The tests of DemoWindowTest share one demo process and run in their order of
name; the others start programs of their own.
"""

import ctypes
import os
import select
import struct
import subprocess
import sys
import tempfile
import time
import unittest

WINE_RUN = DEMO = None
XDOTOOL = "/usr/bin/xdotool"
XWD = "/usr/bin/xwd"
TITLE = b"Shell demo"
INNER_SIZE = (620, 440)


class Demo:
    def __init__(self, env=None):
        self.process = subprocess.Popen(
            [WINE_RUN, "--direct", DEMO, "--control"], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True, bufsize=1)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def read_reply(self, prefix, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 1)
            if not ready:
                if self.process.poll() is not None:
                    raise AssertionError(f"demo ended with status {self.process.returncode}")
                continue
            line = self.process.stdout.readline()
            if line.startswith(prefix):
                return line.split()[1:]
        raise AssertionError(f"no '{prefix}' reply from the demo")

    def frames(self):
        self.send("frames")
        return int(self.read_reply("frames")[0])

    def screenshot(self):
        path = os.path.join(tempfile.mkdtemp(), "shot.bin")
        self.send("screenshot Z:" + path.replace("/", "\\"))
        self.read_reply("screenshot")
        with open(path, "rb") as file:
            data = file.read()
        width, height = struct.unpack("<II", data[:8])
        return Image(width, height, data[8:], 4)


class Image:
    """Pixels with `stride` bytes each, of which the first three are red, green, blue."""

    def __init__(self, width, height, pixels, stride):
        self.width, self.height, self.pixels, self.stride = width, height, pixels, stride

    def rgb_row(self, y, x=0, width=None):
        width = self.width if width is None else width
        start = (y * self.width + x) * self.stride
        row = self.pixels[start:start + width * self.stride]
        if self.stride == 3:
            return bytes(row)
        return b"".join(row[i:i + 3] for i in range(0, len(row), self.stride))

    def rows(self, top, bottom):
        return [self.rgb_row(y) for y in range(top, bottom)]


def grab_display():
    """The X root window as RGB, through xwd (24-bit colour, 3 or 4 bytes a pixel)."""
    data = subprocess.run([XWD, "-root", "-silent"], check=True, capture_output=True).stdout
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask, ncolors = fields[14], fields[15], fields[16], fields[19]
    # With Wine's colormap installed xwd writes packed 24-bit pixels in 32-bit-pixel rows.
    assert bits_per_pixel in (24, 32), fields
    stride = bits_per_pixel // 8
    assert (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF), "unexpected visual"
    pixels = data[header_size + 12 * ncolors:]
    rgb = bytearray()
    for y in range(height):
        row = pixels[y * bytes_per_line:y * bytes_per_line + width * stride]
        if byte_order == 0:  # least significant byte first: B, G, R
            rgb += bytes(b for i in range(0, len(row), stride)
                         for b in (row[i + 2], row[i + 1], row[i]))
        else:
            rgb += bytes(b for i in range(0, len(row), stride)
                         for b in row[i + stride - 3:i + stride])
    return Image(width, height, bytes(rgb), 3)


def find_in(grab, shot):
    """Where `shot` appears whole in `grab`, or None."""
    first = shot.rgb_row(0)
    for y in range(grab.height - shot.height + 1):
        row = grab.rgb_row(y)
        at = row.find(first)
        while at != -1:
            if at % 3 == 0:
                x = at // 3
                if all(grab.rgb_row(y + r, x, shot.width) == shot.rgb_row(r)
                       for r in range(shot.height)):
                    return x, y
            at = row.find(first, at + 1)
    return None


class XMapEvent(ctypes.Structure):
    """The head of Xlib's XMapEvent; the whole XEvent union is 24 longs."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong)]


class MapWatch:
    """Tells as it happens when a top-level window of the display is mapped (becomes visible),
    through Xlib's structure notifications on the root window."""

    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XDefaultRootWindow", "XConnectionNumber", "XPending", "XCloseDisplay"):
            getattr(x, name).argtypes = [ctypes.c_void_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        # A window may go before its name is read: such errors are ignored, not fatal.
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, error: 0)
        x.XSetErrorHandler(self.ignore_errors)
        self.display = x.XOpenDisplay(None)
        assert self.display, "cannot open the X display"
        x.XSelectInput(self.display, x.XDefaultRootWindow(self.display),
                       self.SUBSTRUCTURE_NOTIFY_MASK)
        x.XFlush(self.display)

    def close(self):
        self.x.XCloseDisplay(self.display)

    def _name(self, window):
        name = ctypes.c_void_p()
        if not self.x.XFetchName(self.display, window, ctypes.byref(name)) or not name.value:
            return None
        text = ctypes.string_at(name.value)
        self.x.XFree(name)
        return text

    def wait_for(self, title, process, timeout):
        """True once a window of that title is mapped; False when the process ends first."""
        event = (ctypes.c_long * 24)()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, event)
                mapped = XMapEvent.from_buffer(event)
                if mapped.type == self.MAP_NOTIFY and self._name(mapped.window) == title:
                    return True
            if process.poll() is not None:
                return False
            select.select([self.x.XConnectionNumber(self.display)], [], [], 0.1)
        raise AssertionError("the window was not shown, and the program runs on")


class DemoWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.demo = Demo()
        deadline = time.monotonic() + 90
        while cls.demo.frames() < 3:
            if time.monotonic() > deadline:
                raise AssertionError("the demo painted no frames")
            time.sleep(0.5)
        time.sleep(1)

    @classmethod
    def tearDownClass(cls):
        if cls.demo.process.poll() is None:
            cls.demo.process.kill()
            cls.demo.process.wait()

    def test_1_opens_centred_at_its_inner_size_and_shows_what_it_captures(self):
        shot = self.demo.screenshot()
        self.assertEqual((shot.width, shot.height), INNER_SIZE)
        grab = grab_display()
        at = find_in(grab, shot)
        self.assertIsNotNone(at, "the screenshot is not what the display shows")
        x, y = at
        # Centred with its frame: exactly across, within the title bar's height down.
        self.assertLessEqual(abs(x + shot.width // 2 - grab.width // 2), 1)
        self.assertLessEqual(abs(y + shot.height // 2 - grab.height // 2), 40)
        type(self).origin = at
        type(self).before_click = shot

    def test_2_a_click_changes_the_counter_text(self):
        self.demo.send("button")
        bx, by = (int(v) for v in self.demo.read_reply("button"))
        x, y = self.origin
        subprocess.run([XDOTOOL, "mousemove", str(x + bx), str(y + by), "click", "1"], check=True)
        time.sleep(1)
        after = self.demo.screenshot()
        # The counter line sits just below the 36-point button.
        band = (by + 18, by + 18 + 20)
        self.assertNotEqual(after.rows(*band), self.before_click.rows(*band))
        self.assertIsNotNone(find_in(grab_display(), after))

    def test_3_survives_a_device_loss_with_the_same_pixels(self):
        before = self.demo.screenshot()
        self.demo.send("lose-device")
        time.sleep(2)
        after = self.demo.screenshot()
        self.assertEqual((after.width, after.height), (before.width, before.height))
        self.assertTrue(after.rows(0, after.height) == before.rows(0, before.height),
                        "the frames after the device loss differ")
        self.assertIsNotNone(find_in(grab_display(), after))

    def test_4_idle_paints_at_most_one_frame_in_two_seconds(self):
        time.sleep(1)
        first = self.demo.frames()
        time.sleep(2)
        self.assertLessEqual(self.demo.frames() - first, 1, "frames painted while idle")

    def test_5_close_command_ends_with_status_0(self):
        self.demo.send("close")
        self.assertEqual(self.demo.process.wait(timeout=60), 0)


class FirstShowTest(unittest.TestCase):
    def setUp(self):
        self.watch = MapWatch()
        self.addCleanup(self.watch.close)

    def test_the_window_is_shown_once_its_first_frame_is_painted(self):
        demo = Demo()
        try:
            self.assertTrue(self.watch.wait_for(TITLE, demo.process, 90))
            # Asked the moment the window is mapped: one shown before its first frame says 0.
            self.assertGreaterEqual(demo.frames(), 1)
        finally:
            demo.process.kill()
            demo.process.wait()

    def test_without_a_graphics_device_no_window_is_ever_shown(self):
        # The GPU layer's OpenGL back end has no adapters.
        env = dict(os.environ, GPU_BACKEND="gl")
        with tempfile.TemporaryFile() as errors:
            process = subprocess.Popen([WINE_RUN, "--direct", DEMO], env=env,
                                       stdout=subprocess.DEVNULL, stderr=errors)
            try:
                self.assertFalse(self.watch.wait_for(TITLE, process, 120), "a window was shown")
                status = process.wait(timeout=60)
            finally:
                process.kill()
                process.wait()
            errors.seek(0)
            text = errors.read().decode(errors="replace")
        self.assertEqual(status, 1, text)
        self.assertTrue(any(line.startswith("Error: ") for line in text.splitlines()), text)


class WithoutDisplayTest(unittest.TestCase):
    def test_ends_with_an_error_line_and_status_1(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        result = subprocess.run([WINE_RUN, DEMO], env=env, capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertTrue(any(line.startswith("Error: ") for line in result.stderr.splitlines()),
                        result.stderr)


if __name__ == "__main__":
    WINE_RUN, DEMO = sys.argv[1], sys.argv[2]
    program = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False)
    # The test's own prefix: its server is not left running after the test.
    subprocess.run([WINE_RUN, "--stop"], check=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)
