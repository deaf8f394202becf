"""Display grabs of the setup window under Xvfb: finding the window, pixel probes, PNG files."""

import struct
import subprocess
import time
import zlib

XWD = "/usr/bin/xwd"
XDOTOOL = "/usr/bin/xdotool"

PANEL = (0x0B, 0x12, 0x20)
PRIMARY = (0x25, 0x63, 0xEB)


class Image:
    """RGB pixels, rows from the top."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb
        # The display's pixels that this image was read from.
        self.grabbed = self

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height)]
        return Image(width, height, b"".join(rows))

    def scaled_down(self, factor):
        """Every `factor`-th pixel of every `factor`-th row: a grab at `factor` pixels per point
        read in points. Solid fills keep their exact colour."""
        if factor == 1:
            return self
        width, height = self.width // factor, self.height // factor
        rgb = bytearray(width * height * 3)
        for y in range(height):
            start = y * factor * self.width * 3
            row = self.rgb[start:start + width * factor * 3]
            for channel in range(3):
                rgb[y * width * 3 + channel:(y + 1) * width * 3:3] = row[channel::3 * factor]
        image = Image(width, height, bytes(rgb))
        image.grabbed = self.grabbed
        return image

    def bounds(self, matches):
        """(left, top, right, bottom) of the pixels for which `matches(rgb)` holds, or None."""
        found = [(i // 3 % self.width, i // 3 // self.width) for i in range(0, len(self.rgb), 3)
                 if matches(tuple(self.rgb[i:i + 3]))]
        if not found:
            return None
        xs, ys = [x for x, _ in found], [y for _, y in found]
        return min(xs), min(ys), max(xs), max(ys)

    def count(self, colour, tolerance=0):
        n = 0
        for i in range(0, len(self.rgb), 3):
            if all(abs(self.rgb[i + k] - colour[k]) <= tolerance for k in range(3)):
                n += 1
        return n

    def write_png(self, path):
        raw = b"".join(b"\0" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        with open(path, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n" +
                       chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)) +
                       chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def grab_display():
    """The X root window as RGB, through xwd (24-bit TrueColor, 3 or 4 bytes a pixel)."""
    # xwd fails now and then while Wine changes its windows; the next try works.
    for _ in range(5):
        result = subprocess.run([XWD, "-root", "-silent"], capture_output=True)
        if result.returncode == 0:
            break
        time.sleep(0.2)
    result.check_returncode()
    data = result.stdout
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    stride = bits_per_pixel // 8
    pixels = data[header_size + 12 * ncolors:]
    packed = b"".join(pixels[y * bytes_per_line:y * bytes_per_line + width * stride]
                      for y in range(height))
    # By channel with slices: fast enough to follow a progress bar.
    rgb = bytearray(width * height * 3)
    for channel in range(3):
        at = 2 - channel if byte_order == 0 else stride - 3 + channel  # least significant first: B, G, R
        rgb[channel::3] = packed[at::stride]
    return Image(width, height, bytes(rgb))


def find_panel(grab, size):
    """The top-left corner of a `size` area of the panel colour's frame, or None: the panel
    covers the whole client area, so its first row starts with the panel colour."""
    width, height = size
    target = bytes(PANEL) * 24
    for y in range(grab.height - height + 1):
        row = grab.rgb[y * grab.width * 3:(y + 1) * grab.width * 3]
        at = row.find(target)
        while at != -1:
            if at % 3 == 0:
                x = at // 3
                if (x + width <= grab.width and grab.pixel(x + width - 1, y) == PANEL and
                        grab.pixel(x, y + height - 1) == PANEL and
                        grab.pixel(x + width - 1, y + height - 1) == PANEL and
                        (x == 0 or grab.pixel(x - 1, y) != PANEL)):
                    return x, y
            at = row.find(target, at + 3)
    return None


def click(x, y):
    subprocess.run([XDOTOOL, "mousemove", str(x), str(y), "click", "1"], check=True)


def move(x, y):
    subprocess.run([XDOTOOL, "mousemove", str(x), str(y)], check=True)


def key(*names):
    subprocess.run([XDOTOOL, "key", "--delay", "50", *names], check=True)


def type_text(text):
    subprocess.run([XDOTOOL, "type", "--delay", "50", text], check=True)


def wait_for(condition, timeout, step=0.5):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return None
