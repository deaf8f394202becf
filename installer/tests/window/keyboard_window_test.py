"""The real setup program's window driven by the keyboard alone, under Wine on lavapipe on a
private Xvfb display: Tab and Shift+Tab reach every control, Enter and Space press buttons and
toggle checkboxes, with keys sent in bursts.

Usage: keyboard_window_test.py WINE_RUN SETUP_EXE. Needs DISPLAY (scripts/xvfb-session) and
KAVREL_WINE_DIR. The tests run in their order of name and share the install folder.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

import window_probe as probe

WINE_RUN = SETUP = None
SIZE = (620, 440)
# ImGui's dark look: the focus highlight and the check mark share this colour.
HIGHLIGHT = (0x42, 0x96, 0xFA)
# Client-area rectangles (x, y, width, height) in points.
INSTALL_BUTTON = (462, 376, 130, 36)
CANCEL_BUTTON = (344, 376, 110, 36)
# The box of "Abrir o Kavrel Plenara agora" on the installed screen.
OPEN_BOX = (28, 190, 20, 20)
# Off every control: a click there only gives the window the keyboard.
INERT = (10, 430)


class Window:
    """One run of a setup program, its window found on the display."""

    def __init__(self, program, *arguments):
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen([WINE_RUN, "--direct", program, *arguments],
                                        stdout=subprocess.DEVNULL, stderr=self.errors)
        self.origin = probe.wait_for(lambda: probe.find_panel(probe.grab_display(), SIZE), 120)
        if self.origin is None:
            self.process.kill()
            raise AssertionError("the window did not appear: " + self.standard_error())

    def grab(self):
        return probe.grab_display().crop(*self.origin, *SIZE)

    def wait_until(self, condition, timeout):
        """The first grab that meets `condition`, or None."""
        def met():
            image = self.grab()
            return image if condition(image) else None
        return probe.wait_for(met, timeout, 0.2)

    def standard_error(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def wait_exit(self):
        return self.process.wait(timeout=60)


def burst(*names):
    """Presses and releases each key in turn, all at once: the program sees a press and its
    release together, as from a remote desktop or a busy machine."""
    subprocess.run([probe.XDOTOOL, "key", "--delay", "0", *names], check=True)


def keys_typing(text):
    """The keys that type `text` (ASCII), for a burst: `xdotool type` cannot be followed by other
    keys in one run, and its newline is not Enter."""
    names = {":": "colon", "\\": "backslash", "-": "minus", "_": "underscore", ".": "period"}
    return [names.get(c, c) for c in text]


def highlighted(image, rect):
    """True when the focus highlight frames `rect`: its colour on the rows just above it."""
    x, y, width, _ = rect
    return image.crop(x, y - 5, width, 4).count(HIGHLIGHT, 24) > width // 2


def fill(image, rect, colour):
    """True when the middle of `rect`, clear of a button's text, has `colour`."""
    x, y, width, height = rect
    return image.pixel(x + 15, y + height // 2) == colour


def ticked(image, rect):
    x, y, width, height = rect
    return image.crop(x + 3, y + 3, width - 6, height - 6).count(HIGHLIGHT, 24) > 10


class KeyboardWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        parent = tempfile.TemporaryDirectory(prefix="teclado-", ignore_cleanup_errors=True)
        cls.addClassCleanup(parent.cleanup)
        cls.parent = parent.name
        cls.folder = os.path.join(cls.parent, "Kavrel Plenara")

    def start(self, program, *arguments):
        setup = Window(program, *arguments)
        self.addCleanup(setup.errors.close)
        self.addCleanup(setup.process.wait)
        self.addCleanup(setup.process.kill)
        time.sleep(1)
        probe.click(setup.origin[0] + INERT[0], setup.origin[1] + INERT[1])
        return setup

    def test_1_install_with_tab_and_enter_then_untick_with_space(self):
        setup = self.start(SETUP)
        # All at once: Tab from "Instalar" wraps to the folder field, the folder typed over its
        # text, Tab past "Alterar…", the shortcut checkbox and "Cancelar" to "Instalar", Enter.
        folder = "Z:" + self.parent.replace("/", "\\")
        burst("Tab", "ctrl+a", *keys_typing(folder), *["Tab"] * 4, "Return")
        # One primary button and none beside it.
        installed = setup.wait_until(lambda i: fill(i, INSTALL_BUTTON, probe.PRIMARY) and
                                     fill(i, CANCEL_BUTTON, probe.PANEL), 120)
        self.assertIsNotNone(installed, "Kavrel Plenara instalado")
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "kavrel-atelo.exe")))
        installed.write_png("/tmp/kb-installed.png")

        # "Concluir" has the focus; Shift+Tab goes back to the checkbox and Space unticks it.
        self.assertTrue(ticked(installed, OPEN_BOX), "Abrir o Kavrel Plenara agora is ticked")
        burst("shift+Tab", "space")
        self.assertIsNotNone(setup.wait_until(lambda i: not ticked(i, OPEN_BOX), 10),
                             "Space unticks the checkbox")
        burst("Tab", "Return")  # Concluir
        self.assertEqual(setup.wait_exit(), 0)

    def test_2_removal_cancelled_with_tab_and_enter(self):
        uninstaller = os.path.join(self.folder, "desinstalar.exe")
        self.assertTrue(os.path.isfile(uninstaller))
        setup = self.start(uninstaller, "--desinstalar")
        burst("Tab")
        self.assertIsNotNone(setup.wait_until(lambda i: highlighted(i, CANCEL_BUTTON), 10),
                             "Cancelar has the focus")
        burst("Return")
        self.assertEqual(setup.wait_exit(), 0)
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "kavrel-atelo.exe")))

    def test_3_removal_with_enter_and_space(self):
        uninstaller = os.path.join(self.folder, "desinstalar.exe")
        setup = self.start(uninstaller, "--desinstalar")
        burst("Return")  # Remover, focused from the start
        removed = setup.wait_until(lambda i: fill(i, CANCEL_BUTTON, probe.PANEL), 60)
        self.assertIsNotNone(removed, "Kavrel Plenara removido")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "kavrel-atelo.exe")))
        burst("space")  # Fechar
        self.assertEqual(setup.wait_exit(), 0)
        self.assertTrue(probe.wait_for(lambda: not os.path.exists(self.folder), 20),
                        "the folder goes a few seconds after Fechar")


if __name__ == "__main__":
    WINE_RUN, SETUP = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
