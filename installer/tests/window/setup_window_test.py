"""The real setup program's window under Wine, on lavapipe, on a private Xvfb display, driven by
synthetic input: install, closing mid-install, failure and retry, removal, on Vulkan at 96 DPI;
then install and removal on Direct3D 12, by default where the program's Vulkan loader is taken
away and by the layer's setting, their screens against those of the Vulkan runs. Screens are
written as PNG files.

Usage: setup_window_test.py WINE_RUN SETUP_EXE LARGE_SETUP_EXE HELPER_EXE SCREENS_DIR
       [LOG_PIXELS PEER_WINE_DIR]. Needs DISPLAY (scripts/xvfb-session) and KAVREL_WINE_DIR.
LARGE_SETUP_EXE embeds a package of many files, HELPER_EXE is window_helper_win32.cpp. The tests
run in their order of name and share the install folders. With LOG_PIXELS (a multiple of 96)
the prefix of KAVREL_WINE_DIR is set to that DPI and its server stopped at the end; everything
runs at that scale, the probes reading the grabs in points, and the layout is compared with the
window at 96 DPI in the prefix of PEER_WINE_DIR.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import window_probe as probe

WINE_RUN = SETUP = LARGE_SETUP = HELPER = SCREENS = PEER_WINE_DIR = None
LOG_PIXELS = 96
TITLE = "Instalar o Kavrel Plenara"
SIZE = (620, 440)
# Client-area points (1 point = 1 pixel at 96 DPI): the buttons in the bottom-right corner.
PRIMARY_BUTTON = (527, 394)
SECONDARY_BUTTON = (399, 394)
FOLDER_FIELD = (250, 162)
BUSY_CHECKBOX = (38, 200)
# The installing screen's progress bar, below the header and "Instalando…", across the panel.
PROGRESS_BAR = (28, 140, 564, 40)
# The large package's last file.
LAST_FILE = os.path.join("dados", "4999.bin")
# The GPU layer's settings of a run: Vulkan for the reference runs; Direct3D 12 by default where
# the test-only switch of gpu/testing.hpp takes the Vulkan loader away; Direct3D 12 by setting.
# At other scales, where no Direct3D 12 run compares screens, the program picks as it would.
VULKAN = {"GPU_BACKEND": "vulkan"}
NO_VULKAN_LOADER = {"KAVREL_TEST_NO_VULKAN_LOADER": "1"}
DX12 = {"GPU_BACKEND": "dx12"}
REFERENCE = VULKAN


def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


class Setup:
    """One run of the setup program and its window, by default in the test's prefix; its grabs
    are read in points, whatever the prefix's DPI."""

    def __init__(self, program, *arguments, wine_dir=None, log_pixels=None, settings=None):
        self.scale = (log_pixels or LOG_PIXELS) // 96
        self.size = (SIZE[0] * self.scale, SIZE[1] * self.scale)
        environment = gpu_environment(REFERENCE if settings is None else settings)
        if wine_dir:
            environment["KAVREL_WINE_DIR"] = wine_dir
        # Into a file, not a pipe: the programs it starts would hold a pipe open after it ends.
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen([WINE_RUN, "--direct", program, *arguments],
                                        stdout=subprocess.DEVNULL, stderr=self.errors,
                                        env=environment)
        self.origin = probe.wait_for(self._find, 120)
        if self.origin is None:
            self.process.kill()
            raise AssertionError("the window did not appear: " + self.standard_error())
        time.sleep(1)

    def _find(self):
        return probe.find_panel(probe.grab_display(), self.size)

    def grab(self):
        """The client area in points; its pixels are the result's `grabbed`."""
        x, y = self.origin
        return probe.grab_display().crop(x, y, *self.size).scaled_down(self.scale)

    def click(self, point):
        probe.click(self.origin[0] + point[0] * self.scale, self.origin[1] + point[1] * self.scale)
        # Off the buttons again, so that probes see their colour without the hover look.
        probe.move(self.origin[0] + 10, self.origin[1] + self.size[1] - 10)

    def install_into(self, folder):
        """Types the folder into the field and clicks "Instalar"."""
        self.click(FOLDER_FIELD)
        probe.key("ctrl+a")
        probe.type_text(windows_path(folder))
        self.click(PRIMARY_BUTTON)

    def wait_until(self, condition, timeout=60):
        """The first grab for which the condition holds, or None."""
        def check():
            image = self.grab()
            return image if condition(image) else None
        return probe.wait_for(check, timeout, 0.2)

    def save(self, name):
        image = self.grab()
        write_screen(image, name)
        return image

    def standard_error(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def wait_exit(self, timeout=60):
        status = self.process.wait(timeout=timeout)
        return status, self.standard_error()


def gpu_environment(settings):
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("GPU_BACKEND", *NO_VULKAN_LOADER)}
    environment.update(settings)
    return environment


def differences(image, reference):
    """How many pixels differ by more than one in a channel, and the first of them."""
    count, first = 0, None
    for i in range(0, len(reference.rgb), 3):
        a, b = image.rgb[i:i + 3], reference.rgb[i:i + 3]
        if any(abs(a[k] - b[k]) > 1 for k in range(3)):
            if count == 0:
                first = (i // 3 % image.width, i // 3 // image.width, tuple(a), tuple(b))
            count += 1
    return count, first


def write_screen(image, name):
    image.grabbed.write_png(os.path.join(SCREENS, name + ".png"))


def header_layout(image):
    """Boxes (left, top, right, bottom) in points of the logo, the title and the primary
    button on the folder screen."""
    logo = image.crop(0, 0, 98, 120).bounds(lambda rgb: rgb != probe.PANEL)
    title = image.crop(98, 0, SIZE[0] - 98, 120).bounds(lambda rgb: min(rgb) >= 0xF0)
    if title is not None:
        title = (title[0] + 98, title[1], title[2] + 98, title[3])
    return {"logo": logo, "title": title,
            "primary button": image.bounds(lambda rgb: rgb == probe.PRIMARY)}


def is_primary(image, point):
    # A little above the centre, clear of the button's text.
    return image.pixel(point[0] - 50, point[1] - 12) == probe.PRIMARY


def is_panel(image, point):
    return image.pixel(point[0] - 50, point[1] - 12) == probe.PANEL


def is_installing(image):
    # No buttons, and the heading's row above the bar.
    return is_panel(image, PRIMARY_BUTTON) and is_panel(image, SECONDARY_BUTTON)


def bar_fill(image):
    """Pixels of the progress bar's fill; the installing screen has no other primary colour."""
    return image.crop(*PROGRESS_BAR).count(probe.PRIMARY)


def shows_failure(image):
    return (is_primary(image, PRIMARY_BUTTON) and not is_panel(image, SECONDARY_BUTTON) and
            image.crop(28, 150, 560, 60).count((255, 0, 0), 40) > 20)


def close_window():
    """Closes the setup window as its close button does, through the test's helper."""
    result = subprocess.run([WINE_RUN, HELPER, "close", TITLE], capture_output=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("cannot close the window: " + result.stderr.decode(errors="replace"))


class HeldFile:
    """A file held open without sharing by another Wine process until release()."""

    def __init__(self, path):
        self.process = subprocess.Popen([WINE_RUN, "--direct", HELPER, "hold", windows_path(path)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        if self.process.stdout.readline().strip() != b"held":
            self.process.kill()
            raise AssertionError("cannot hold " + path)

    def release(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=60)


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
    # The Vulkan runs' screens by name, which the Direct3D 12 runs must show as well.
    reference = {}

    @classmethod
    def setUpClass(cls):
        cls.parent = tempfile.mkdtemp(prefix="janela-")
        cls.folder = os.path.join(cls.parent, "Kavrel Plenara")
        cls.interrupted = os.path.join(cls.parent, "interrompida", "Kavrel Plenara")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.parent, ignore_errors=True)

    def test_0_the_folder_screen_is_laid_out_in_points_as_at_96_dpi(self):
        if LOG_PIXELS == 96:
            self.skipTest("the test's prefix is at 96 DPI")
        layouts = []
        for wine_dir, log_pixels in ((PEER_WINE_DIR, 96), (None, LOG_PIXELS)):
            setup = Setup(SETUP, wine_dir=wine_dir, log_pixels=log_pixels)
            try:
                layouts.append(header_layout(setup.grab()))
                setup.click(SECONDARY_BUTTON)  # Cancelar
                self.assertEqual(setup.wait_exit()[0], 0)
            finally:
                setup.process.kill()
        at_96, scaled = layouts
        for item, box in at_96.items():
            self.assertIsNotNone(box, item)
            self.assertIsNotNone(scaled[item], item)
            for edge in range(4):
                self.assertLessEqual(abs(scaled[item][edge] - box[edge]), 2,
                                     f"{item}: {scaled[item]} at {LOG_PIXELS} DPI, {box} at 96")

    def test_1_folder_screen_is_centred_with_panel_logo_and_buttons(self):
        setup = Setup(SETUP)
        try:
            grab = probe.grab_display()
            x, _ = setup.origin
            self.assertLessEqual(abs(x + setup.size[0] // 2 - grab.width // 2), 1)
            image = setup.save("escolher-pasta")
            self.reference["escolher-pasta"] = image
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

    def test_2_closing_the_window_during_an_install_ends_with_status_0(self):
        os.makedirs(os.path.dirname(self.interrupted))
        setup = Setup(LARGE_SETUP)
        try:
            setup.install_into(os.path.dirname(self.interrupted))
            writing = setup.wait_until(lambda i: is_installing(i) and bar_fill(i) > 0)
            self.assertIsNotNone(writing, "Instalando… with the bar started")
            close_window()
            status, errors = setup.wait_exit()
            self.assertEqual(status, 0, errors)
            # The installation stays as far as it got.
            self.assertTrue(os.path.isfile(os.path.join(self.interrupted, "kavrel.exe")))
            self.assertFalse(os.path.exists(os.path.join(self.interrupted, LAST_FILE)),
                             "closed while the worker was still writing")
        finally:
            setup.process.kill()

    def test_3_a_file_held_open_fails_the_install_then_retries(self):
        held = HeldFile(os.path.join(self.interrupted, "kavrel.exe"))
        setup = Setup(SETUP)
        try:
            setup.install_into(os.path.dirname(self.interrupted))
            failed = setup.wait_until(shows_failure)
            self.assertIsNotNone(failed, "Não deu certo with the message in red")
            # The in-use message is long enough for two lines.
            lines = [failed.crop(28, 150 + 20 * n, 560, 20).count((255, 0, 0), 40) > 20
                     for n in range(3)]
            self.assertEqual(lines, [True, True, False], "the in-use message")
            setup.save("falhou")
            held.release()
            setup.click(PRIMARY_BUTTON)  # Tentar de novo
            back = setup.wait_until(lambda i: is_primary(i, PRIMARY_BUTTON) and
                                    i.crop(28, 150, 560, 20).count((255, 0, 0), 40) == 0)
            self.assertIsNotNone(back, "back on the folder screen")
            # With the file free again the same install goes through.
            setup.click(PRIMARY_BUTTON)  # Instalar
            installed = setup.wait_until(lambda i: is_primary(i, PRIMARY_BUTTON) and
                                         is_panel(i, SECONDARY_BUTTON), 120)
            self.assertIsNotNone(installed, "Kavrel Plenara instalado")
            close_window()
            self.assertEqual(setup.wait_exit()[0], 0)
        finally:
            held.release()
            setup.process.kill()

    def test_4_install_from_the_window_with_a_moving_bar_then_start_the_program(self):
        setup = Setup(LARGE_SETUP)
        try:
            setup.install_into(self.parent)
            first = setup.wait_until(lambda i: is_installing(i) and bar_fill(i) > 0)
            self.assertIsNotNone(first, "Instalando… with the bar started")
            later = setup.wait_until(lambda i: is_installing(i) and bar_fill(i) > bar_fill(first))
            self.assertIsNotNone(later, "the progress bar moves")
            write_screen(later, "instalando")
            # Installing has no buttons; Installed has one primary button.
            installed = setup.wait_until(lambda i: is_primary(i, PRIMARY_BUTTON) and
                                         is_panel(i, SECONDARY_BUTTON), 120)
            self.assertIsNotNone(installed, "Kavrel Plenara instalado")
            self.reference["instalado"] = setup.save("instalado")
            self.assertTrue(os.path.isfile(os.path.join(self.folder, "kavrel-atelo.exe")))
            self.assertTrue(os.path.isfile(os.path.join(self.folder, LAST_FILE)))
            self.assertTrue(os.path.isfile(os.path.join(self.folder, "desinstalar.exe")))
            setup.click(PRIMARY_BUTTON)  # Concluir, "Abrir o Kavrel Plenara agora" ticked
            self.assertEqual(setup.wait_exit()[0], 0)
            self.assertTrue(probe.wait_for(stand_in_processes, 30), "kavrel-atelo.exe started")
        finally:
            setup.process.kill()
            for pid in stand_in_processes():
                os.kill(pid, 9)

    def test_5_removal_from_the_installed_uninstaller(self):
        screens = self.remove_from_the_window()
        for name, image in screens.items():
            write_screen(image, name)
        self.reference.update(screens)

    def test_6_the_test_switch_leaves_the_program_no_vulkan(self):
        result = subprocess.run([WINE_RUN, "--direct", SETUP], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=gpu_environment(
                                    {**NO_VULKAN_LOADER, **VULKAN}), timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Error: ", result.stderr.decode(errors="replace"))

    def test_7_without_vulkan_the_window_installs_and_removes_on_direct3d_12_by_default(self):
        self.skip_at_other_scales()
        self.expect_reference_screens(self.install_from_the_window(NO_VULKAN_LOADER))
        self.expect_reference_screens(self.remove_from_the_window(NO_VULKAN_LOADER))

    def test_8_direct3d_12_by_setting_installs(self):
        self.skip_at_other_scales()
        self.expect_reference_screens(self.install_from_the_window(DX12))

    def skip_at_other_scales(self):
        if LOG_PIXELS != 96:
            self.skipTest("the Direct3D 12 runs compare screens at 96 DPI")

    def expect_reference_screens(self, screens):
        for name, image in screens.items():
            self.assertIn(name, self.reference, "the Vulkan run failed before this screen")
            count, first = differences(image, self.reference[name])
            if count:
                write_screen(image, name + "-direct3d12")
            self.assertEqual(count, 0, f"{name}: pixels off by more than one, first {first}")

    def install_from_the_window(self, settings):
        """Installs the small package into the test's folder; the folder and installed
        screens."""
        setup = Setup(SETUP, settings=settings)
        try:
            screens = {"escolher-pasta": setup.grab()}
            setup.install_into(self.parent)
            installed = setup.wait_until(lambda i: is_primary(i, PRIMARY_BUTTON) and
                                         is_panel(i, SECONDARY_BUTTON), 120)
            self.assertIsNotNone(installed, "Kavrel Plenara instalado")
            screens["instalado"] = setup.grab()
            self.assertTrue(os.path.isfile(os.path.join(self.folder, "desinstalar.exe")))
            close_window()
            self.assertEqual(setup.wait_exit()[0], 0)
            return screens
        finally:
            setup.process.kill()

    def remove_from_the_window(self, settings=None):
        """Removes the test's install through its uninstaller's window; the screen asking and
        the removed screen."""
        uninstaller = os.path.join(self.folder, "desinstalar.exe")
        self.assertTrue(os.path.isfile(uninstaller))
        setup = Setup(uninstaller, "--desinstalar", settings=settings)
        try:
            image = setup.grab()
            self.assertTrue(is_primary(image, PRIMARY_BUTTON), "Remover")
            setup.click(PRIMARY_BUTTON)  # Remover
            removed = setup.wait_until(lambda i: is_panel(i, SECONDARY_BUTTON), 60)
            self.assertIsNotNone(removed, "Kavrel Plenara removido")
            screens = {"remover": image, "removido": setup.grab()}
            self.assertFalse(os.path.exists(os.path.join(self.folder, "kavrel-atelo.exe")))
            # The uninstaller is still running: it stays until the window has closed.
            time.sleep(4)
            self.assertTrue(os.path.exists(uninstaller))
            setup.click(PRIMARY_BUTTON)  # Fechar
            self.assertEqual(setup.wait_exit()[0], 0)
            self.assertTrue(probe.wait_for(lambda: not os.path.exists(self.folder), 20),
                            "the folder goes a few seconds after Fechar")
            return screens
        finally:
            setup.process.kill()


def set_log_pixels(value):
    """The prefix's DPI, which its Wine programs see once its server has restarted."""
    subprocess.run([WINE_RUN, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                    "/t", "REG_DWORD", "/d", str(value), "/f"],
                   check=True, capture_output=True, timeout=120)
    subprocess.run([WINE_RUN, "--stop"], check=True, timeout=120)


if __name__ == "__main__":
    WINE_RUN, SETUP, LARGE_SETUP, HELPER, SCREENS = sys.argv[1:6]
    if len(sys.argv) > 6:
        LOG_PIXELS, PEER_WINE_DIR = int(sys.argv[6]), sys.argv[7]
        REFERENCE = {}
        set_log_pixels(LOG_PIXELS)
    os.makedirs(SCREENS, exist_ok=True)
    program = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False)
    if LOG_PIXELS != 96:
        # The test's own prefix: its server is not left running after the test.
        subprocess.run([WINE_RUN, "--stop"], check=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)
