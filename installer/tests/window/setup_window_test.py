"""The real setup program's window under Wine, on lavapipe, on a private Xvfb display, driven by
synthetic input: install, failure and retry, removal. Screens are written as PNG files.

Usage: setup_window_test.py WINE_RUN SETUP_EXE SCREENS_DIR. Needs DISPLAY (scripts/xvfb-session)
and KAVREL_WINE_DIR. The tests run in their order of name and share the install folder.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import window_probe as probe

WINE_RUN = SETUP = SCREENS = None
SIZE = (620, 440)
# Client-area points (1 point = 1 pixel at 96 DPI): the buttons in the bottom-right corner.
PRIMARY_BUTTON = (527, 394)
SECONDARY_BUTTON = (399, 394)
FOLDER_FIELD = (250, 162)
BUSY_CHECKBOX = (38, 200)


def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


class Setup:
    """One run of the setup program and its window."""

    def __init__(self, program, *arguments):
        # Into a file, not a pipe: the programs it starts would hold a pipe open after it ends.
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen([WINE_RUN, "--direct", program, *arguments],
                                        stdout=subprocess.DEVNULL, stderr=self.errors)
        self.origin = probe.wait_for(self._find, 120)
        if self.origin is None:
            self.process.kill()
            raise AssertionError("the window did not appear: " + self.standard_error())
        time.sleep(1)

    def _find(self):
        return probe.find_panel(probe.grab_display(), SIZE)

    def grab(self):
        x, y = self.origin
        return probe.grab_display().crop(x, y, *SIZE)

    def click(self, point):
        probe.click(self.origin[0] + point[0], self.origin[1] + point[1])
        # Off the buttons again, so that probes see their colour without the hover look.
        probe.move(self.origin[0] + 10, self.origin[1] + SIZE[1] - 10)

    def wait_until(self, condition, timeout=60):
        return probe.wait_for(lambda: condition(self.grab()), timeout, 0.2)

    def save(self, name):
        image = self.grab()
        image.write_png(os.path.join(SCREENS, name + ".png"))
        return image

    def standard_error(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def wait_exit(self, timeout=60):
        status = self.process.wait(timeout=timeout)
        return status, self.standard_error()


def is_primary(image, point):
    # A little above the centre, clear of the button's text.
    return image.pixel(point[0] - 50, point[1] - 12) == probe.PRIMARY


def is_panel(image, point):
    return image.pixel(point[0] - 50, point[1] - 12) == probe.PANEL


def stand_in_processes():
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                if b"kavrel-atelo.exe" in file.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


class SetupWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.parent = tempfile.mkdtemp(prefix="janela-")
        cls.folder = os.path.join(cls.parent, "Kavrel Plenara")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.parent, ignore_errors=True)

    def test_1_folder_screen_is_centred_with_panel_logo_and_buttons(self):
        setup = Setup(SETUP)
        try:
            grab = probe.grab_display()
            x, _ = setup.origin
            self.assertLessEqual(abs(x + SIZE[0] // 2 - grab.width // 2), 1)
            image = setup.save("escolher-pasta")
            self.assertEqual(image.pixel(2, 2), probe.PANEL)
            self.assertEqual(image.pixel(SIZE[0] - 3, SIZE[1] - 3), probe.PANEL)
            self.assertTrue(is_primary(image, PRIMARY_BUTTON), "Instalar")
            self.assertFalse(is_primary(image, SECONDARY_BUTTON), "Cancelar is secondary")
            logo = image.crop(28, 28, 64, 64)
            self.assertLess(logo.count(probe.PANEL), 64 * 64 // 2, "the logo stands there")
            setup.click(SECONDARY_BUTTON)  # Cancelar
            self.assertEqual(setup.wait_exit()[0], 0)
        finally:
            setup.process.kill()

    def test_2_a_failed_install_shows_the_message_and_retries(self):
        setup = Setup(SETUP)
        try:
            setup.click(FOLDER_FIELD)
            probe.key("ctrl+a")
            probe.type_text("Q:\\nao\\existe")
            setup.click(PRIMARY_BUTTON)  # Instalar
            failed = setup.wait_until(lambda i: is_primary(i, PRIMARY_BUTTON) and
                                      not is_panel(i, SECONDARY_BUTTON) and
                                      i.crop(28, 150, 560, 60).count((255, 0, 0), 40) > 20)
            self.assertIsNotNone(failed, "Não deu certo with the message in red")
            setup.save("falhou")
            setup.click(PRIMARY_BUTTON)  # Tentar de novo
            back = setup.wait_until(lambda i: i.crop(28, 150, 560, 20).count((255, 0, 0), 40) == 0)
            self.assertIsNotNone(back, "back on the folder screen")
            setup.click(SECONDARY_BUTTON)  # Cancelar
            self.assertEqual(setup.wait_exit()[0], 0)
        finally:
            setup.process.kill()

    def test_3_install_from_the_window_then_start_the_program(self):
        setup = Setup(SETUP)
        try:
            setup.click(FOLDER_FIELD)
            probe.key("ctrl+a")
            probe.type_text(windows_path(self.parent))
            setup.click(PRIMARY_BUTTON)  # Instalar
            # Installing has no buttons; Installed has one primary button.
            installed = setup.wait_until(lambda i: is_primary(i, PRIMARY_BUTTON) and
                                         is_panel(i, SECONDARY_BUTTON), 120)
            self.assertIsNotNone(installed, "Kavrel Plenara instalado")
            setup.save("instalado")
            self.assertTrue(os.path.isfile(os.path.join(self.folder, "kavrel-atelo.exe")))
            self.assertTrue(os.path.isfile(os.path.join(self.folder, "desinstalar.exe")))
            setup.click(PRIMARY_BUTTON)  # Concluir, "Abrir o Kavrel Plenara agora" ticked
            self.assertEqual(setup.wait_exit()[0], 0)
            self.assertTrue(probe.wait_for(stand_in_processes, 30), "kavrel-atelo.exe started")
        finally:
            setup.process.kill()
            for pid in stand_in_processes():
                os.kill(pid, 9)

    def test_4_removal_from_the_installed_uninstaller(self):
        uninstaller = os.path.join(self.folder, "desinstalar.exe")
        self.assertTrue(os.path.isfile(uninstaller))
        setup = Setup(uninstaller, "--desinstalar")
        try:
            image = setup.save("remover")
            self.assertTrue(is_primary(image, PRIMARY_BUTTON), "Remover")
            setup.click(PRIMARY_BUTTON)  # Remover
            removed = setup.wait_until(lambda i: is_panel(i, SECONDARY_BUTTON), 60)
            self.assertIsNotNone(removed, "Kavrel Plenara removido")
            setup.save("removido")
            self.assertFalse(os.path.exists(os.path.join(self.folder, "kavrel-atelo.exe")))
            # The uninstaller is still running: it stays until the window has closed.
            time.sleep(4)
            self.assertTrue(os.path.exists(uninstaller))
            setup.click(PRIMARY_BUTTON)  # Fechar
            self.assertEqual(setup.wait_exit()[0], 0)
            self.assertTrue(probe.wait_for(lambda: not os.path.exists(self.folder), 20),
                            "the folder goes a few seconds after Fechar")
        finally:
            setup.process.kill()


if __name__ == "__main__":
    WINE_RUN, SETUP, SCREENS = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(SCREENS, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)
