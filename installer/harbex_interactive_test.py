#!/usr/bin/env python3
"""The real Harbex.exe used with the mouse and the keyboard, black box: real clicks and key presses on the X
display (xdotool), element positions from the page itself (ui_preview at the window's size), waits on what the
screen, the files and the services' log show. Each case starts the installer from a fresh copy of the demo
layout with its own temporary folder, against the local services' fixture with its two offers.

Run by ctest inside scripts/with-services and scripts/with-compositor (a display of its own with a compositing
manager); HARBEX_BUILD_DIR names the build folder, where the screens' pictures are left
(interactive_<screen>.png).
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "demo",
                                "interactive"))

import x_screen  # noqa: E402
from installer_run import ROOT, Services, read_mark, report_json, wait_for, windows_path  # noqa: E402
from installer_user import SCREEN_TIMEOUT, served_offers  # noqa: E402
from user_install import (browser_started, close_browser, install, pace_download,  # noqa: E402
                          serve_signed_offers, start_installer)

BUILD = os.path.abspath(os.environ.get("HARBEX_BUILD_DIR", os.path.join(ROOT, "build")))
SCRATCH = os.path.join(BUILD, "interactive")
# "Nothing happens" can only be seen by waiting: this long.
QUIET_SECONDS = 2.0


def reports(services, since, kind):
    """The statistics service's requests from index since on whose report is of the kind: "installonline" (the
    statistics reports) or "cancelInstall" (the cancel report)."""
    found = []
    for entry in services.log()[since:]:
        if entry["path"] == "/kz4/web":
            report = report_json(entry)
            if report and report.get("pt") == kind:
                found.append((entry, report))
    return found


def wait_for_any(condition, seconds):
    """The first true value of condition() within the time, else None: for what must not happen."""
    try:
        return wait_for(condition, seconds, "")
    except TimeoutError:
        return None


def tray_notify(button):
    """What the shell sends for a click with the button on the tray icon; for "right" the menu's rectangle."""
    env = dict(os.environ, HARBEX_WINEPREFIX=os.path.join(BUILD, "wineprefix"), WINEDEBUG="-all")
    result = subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), os.path.join(BUILD, "bin", "tray_notify.exe"),
                             button], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if result.returncode != 0:
        raise AssertionError("tray_notify %s: %s" % (button, result.stderr.decode(errors="replace")))
    out = result.stdout.decode().strip()
    return tuple(int(v) for v in out.split("=", 1)[1].split(",")) if out.startswith("menu=") else None


class InteractiveInstallTest(unittest.TestCase):
    def setUp(self):
        self.services = Services(BUILD, os.environ["HARBEX_SERVICES_LOG"])
        self.services.reset()
        self.user = None

    def tearDown(self):
        if self.user is not None:
            self.user.end()

    def start(self, name, config=None):
        run, self.user, self.offers, self.since = start_installer(
            BUILD, self.services, os.path.join(SCRATCH, name), config, shots=BUILD, shot_prefix="interactive_")
        self.run_ = run
        return run, self.user

    def shot(self, name, image=None):
        self.user.save(name, image)

    def assert_final_report(self, outcome, error):
        """The final statistics report went out, signed, after the first, and the run ended with exit code 1."""
        self.assertEqual(self.run_.wait(SCREEN_TIMEOUT), 1)
        sent = reports(self.services, self.since, "installonline")
        self.assertEqual([r["o"] for _, r in sent], ["start", outcome])
        self.assertEqual(sent[1][1]["data"]["errorinfo"], error)
        self.assertEqual(sent[1][0]["signature"], "valid")

    def test_install_with_the_mouse(self):
        pace_download(self.services)
        serve_signed_offers(self.services, BUILD, [served_offers()[1]])
        folder = os.path.join(SCRATCH, "mouse", "Typed Folder", "Torvane")
        run, user = self.start("mouse")
        self.assertEqual(len(self.offers), 2, "the fixture's two offers")
        install(user, windows_path(folder))
        mark, window = browser_started(folder)
        self.assertEqual(run.wait(SCREEN_TIMEOUT), 1)
        close_browser(window)

        # The browser was started from the install folder's Bin\.
        self.assertEqual(mark["cwd"].rstrip("\\"), windows_path(os.path.join(folder, "Bin")))
        # The setup got the typed folder and the desktop shortcut; the offer choice names both offers.
        setup = run.setup_mark()
        first, second = self.offers[0]["Id"], self.offers[1]["Id"]
        self.assertIn('/KzPath="%s"' % windows_path(folder), setup["command_line"])
        self.assertIn("-dsc:1 ", setup["command_line"])
        self.assertIn("-binfo:{%s=0&%s=1&}" % (first, second), setup["command_line"])
        # Only the remaining offer was handed to the offer downloader, which runs from the bind folder, fetched
        # it there and started it (it is signed).
        self.assertEqual(run.bind_list(), {"BindPath": {"bind0": self.offers[1]["DownloadUrl"].replace(
            "@DOWNLOAD_HOST@", self.services.settings["download_host"])}, "Bind": {"count": "1"}})
        for name in ("Pellory.exe", "RoZizuZu.dll"):
            self.assertTrue(os.path.exists(os.path.join(run.bind_dir, name)), name)
        offer_file = self.offers[1]["DownloadUrl"].rsplit("/", 1)[1]
        offer_mark = wait_for(lambda: read_mark(os.path.join(run.bind_dir, offer_file + ".mark")), 30,
                              "the offer's start")
        self.assertEqual(offer_mark["cwd"].rstrip("\\"), windows_path(run.bind_dir))
        # The offer report: the first offer refused, the second kept, signed.
        pings = [e for e in self.services.log()[self.since:] if e["path"] == "/pr"]
        self.assertEqual(len(pings), 1)
        self.assertTrue(pings[0]["query"].startswith("%s=0&%s=1&&vrf=" % (first, second)), pings[0]["query"])
        self.assertEqual(pings[0]["signature"], "valid")
        self.assertEqual([e["path"] for e in self.services.log()[self.since:] if e["path"].startswith("/offers/")],
                         ["/offers/" + offer_file])
        self.assert_final_report("success", "noerror")

    def test_exit_question(self):
        run, user = self.start("exit")
        options = user.capture()
        user.click("options", "close", share=0.05)
        question = user.wait_for_new_screen(options, 0.2, what="the exit question")
        self.shot("exit_question")
        # "Continue installing" takes the question away: the options screen is back as it was.
        user.click("exit", "BTN_CANCEL", expect_change=False)
        back = user.wait_for_new_screen(question, 0.2, what="the options screen again")
        self.assertLess(back.changed_share(options), 0.01)

        user.click("options", "close", share=0.05)
        user.wait_for_new_screen(back, 0.2, what="the exit question again")
        user.click("exit", "install_later")
        suggestion = "Too many steps & \"quotes\""
        user.type_into("exit", "suggestion-text", suggestion)
        user.wait_for_new_screen(share=0.0, box=user.screen_box("exit", "suggestion-text"), what="the typed text")
        user.click("exit", "BTN_EXIT", expect_change=False)

        self.assertEqual(run.wait(SCREEN_TIMEOUT), 1)
        cancel = reports(self.services, self.since, "cancelInstall")
        self.assertEqual(len(cancel), 1)
        self.assertEqual(cancel[0][1]["data"], {"v": suggestion, "reason": "install_later"})
        self.assertEqual(self.services.requests("/kz_setup.exe", self.since), [], "nothing was downloaded")
        self.assert_final_report("fail", "userabort")
        log = self.services.log()[self.since:]
        self.assertLess(log.index(cancel[0][0]), log.index(reports(self.services, self.since, "installonline")[1][0]),
                        "the cancel report comes before the final report")

    def test_keys_and_the_start_gates(self):
        folder = os.path.join(SCRATCH, "keys", "Keyed")
        run, user = self.start("keys")
        options = user.capture()
        start_box = user.screen_box("options", "start_install")

        # Escape asks whether to leave; "Continue installing" goes back.
        user.keys("Escape")
        question = user.wait_for_new_screen(options, 0.2, what="the exit question after Escape")
        user.click("exit", "BTN_CANCEL", expect_change=False)
        user.wait_for_new_screen(question, 0.2, what="the options screen after the question")

        # Without the licence accepted the start button is disabled, and neither it nor Enter starts anything.
        enabled = user.capture()
        disabled = user.click("options", "accept_license")
        self.assertGreater(disabled.changed_share(enabled, start_box), 0.05, "the start button looks the same")
        user.keys("Return")
        x_screen.click(*user.point("options", "start_install"))
        self.assertTrue(user.stays_unchanged(QUIET_SECONDS))
        self.assertEqual(self.services.requests("/kz_setup.exe", self.since), [])
        again = user.click("options", "accept_license")
        self.assertEqual(again.changed_share(enabled, start_box), 0.0, "the start button is not back")

        # A relative folder disables the start; a full path enables it again.
        user.click("options", "customize", share=0.01)
        customized = user.capture()
        user.type_into("customized", "inst_directory", "Program Files")
        relative = user.wait_for_new_screen(customized, 0.0, box=start_box, what="the disabled start button")
        self.assertEqual(relative.changed_share(disabled, start_box), 0.0, "the start button is not disabled")
        x_screen.click(*user.point("customized", "start_install"))
        user.keys("Return")
        self.assertTrue(user.stays_unchanged(QUIET_SECONDS))
        self.assertEqual(self.services.requests("/kz_setup.exe", self.since), [])
        user.type_into("customized", "inst_directory", windows_path(folder))
        user.wait_for_new_screen(relative, 0.0, box=start_box, what="the start button enabled again")

        # Enter in the folder field starts the install with the typed folder.
        before = user.capture()
        user.keys("Return")
        user.wait_for_new_screen(before, 0.1, settle=False, what="the download screen after Enter")
        wait_for(run.setup_mark, SCREEN_TIMEOUT, "the setup's start")
        self.assertIn('/KzPath="%s"' % windows_path(folder), run.setup_mark()["command_line"])

        # Enter on the launch screen ends the run without starting the browser.
        installing = user.wait_for_new_screen(share=0.0, what="the installing screen")
        user.wait_for_new_screen(installing, 0.05, what="the launch screen")
        self.assertTrue(os.path.exists(os.path.join(folder, "Bin", "Torvane.exe")))
        user.keys("Return")
        self.assertEqual(run.wait(SCREEN_TIMEOUT), 1)
        self.assertFalse(os.path.exists(os.path.join(folder, "Bin", "Torvane.exe.mark")))
        self.assert_final_report("success", "noerror")

    def test_tray(self):
        # Slow enough for the whole visit to the tray to happen while the download runs (about a minute a range),
        # which the user's exit then ends.
        pace_download(self.services, {"chunk_size": 4096, "chunk_delay_ms": 100})
        run, user = self.start("tray", {"autohide": "1"})
        x_screen.click(*user.point("options", "start_install"))

        # The window goes to the tray by itself, and the progress popup shows near the taskbar's end, on the
        # screen.
        wait_for(lambda: not user.window_shown(), 30, "the window to hide")
        popup = wait_for(user.other_windows, 30, "the progress popup")[0]
        x, y, width, height = popup.geometry()
        screen_width, screen_height = x_screen.screen_size()
        # Its page's card is drawn at the window's top left; the window may reach past the screen's edges.
        self.assertTrue(0 <= x < screen_width and 0 <= y < screen_height and x + width >= screen_width
                        and y + height >= screen_height,
                        "the popup at %d,%d %dx%d is not in the screen's corner" % (x, y, width, height))
        self.shot("popup", x_screen.capture(0, 0, screen_width, screen_height))

        # A left click on the tray icon brings the window back and closes the popup.
        tray_notify("left")
        wait_for(user.window_shown, 30, "the window back from the tray")
        wait_for(lambda: not user.other_windows(), 30, "the popup to close")
        # The close button during the download hides it again, without a second popup.
        user.wait_for_new_screen(share=0.0, box=user.screen_box("download", "download_rate"), settle=False)
        x_screen.click(*user.point("download", "close"))
        wait_for(lambda: not user.window_shown(), 30, "the window to hide again")
        self.assertFalse(wait_for_any(user.other_windows, QUIET_SECONDS), "a second popup")

        # A right click opens the tray menu; its Exit brings the window back with the exit question.
        x_screen.move_pointer(screen_width - 200, screen_height - 100)
        left, top, right, bottom = tray_notify("right")
        self.shot("tray_menu", x_screen.capture(0, 0, screen_width, screen_height))
        x_screen.click((left + right) // 2, (top + bottom) // 2)
        wait_for(user.window_shown, 30, "the window with the exit question")
        user.wait_for_new_screen(share=0.0, what="the exit question over the download")
        self.shot("tray_exit")
        self.assertEqual(run.setup_mark(), None, "the download still runs")
        user.click("exit", "BTN_EXIT", expect_change=False)
        self.assertEqual(run.wait(SCREEN_TIMEOUT), 1)
        self.assertEqual(len(reports(self.services, self.since, "cancelInstall")), 1)
        self.assert_final_report("fail", "userabort")


if __name__ == "__main__":
    unittest.main(verbosity=2)
