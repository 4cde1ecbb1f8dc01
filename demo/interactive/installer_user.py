"""A user in front of the installer's window: finds it on the screen, waits for its screens the way a person
waits (until the window shows something new and has settled), and clicks its elements and types into it with the
real mouse and keyboard of the X display. Element positions come from the page (page_boxes), mapped onto the
window's place on the screen.
"""
import configparser
import os
import signal
import subprocess
import time

import x_screen
from installer_run import ROOT, wait_for
from page_boxes import PageBoxes, offer_lines

# Generous: Wine under a loaded machine can be slow, and a wait ends as soon as its event comes.
SCREEN_TIMEOUT = 90
POLL = 0.25


def served_offers(fixtures=os.path.join(ROOT, "services", "fixtures")):
    """The offers that the installer shows for the offer service's fixture on a machine without any of them:
    from each queue the first entry with an Id, a Name and a DownloadUrl."""
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    ini.read(os.path.join(fixtures, "offers.ini"), encoding="utf-8")
    offers = []
    for queue in range(1, ini.getint("KzSoftBindList", "QueueCount", fallback=0) + 1):
        for entry in range(1, ini.getint("Queue%d" % queue, "Count", fallback=0) + 1):
            section = "Queue%d_%d" % (queue, entry)
            offer = {k: ini.get(section, k, fallback="").strip() for k in
                     ("Id", "Name", "Description", "DownloadUrl", "Agreement")}
            if offer["Id"] and offer["Name"] and offer["DownloadUrl"]:
                offers.append(offer)
                break
    return offers


def options_screen_state(offers, folder_text):
    """The options screen as the installer writes it for the demo's configuration (licence text shown, licence
    accepted, start menu and taskbar shortcuts on, the offers listed), as ui_preview options."""
    return ["--attr", "page=install", "--attr", "advanceView=hide", "--set", "div.license@hide=0",
            "--check", "#accept_license", "--check", "#accept", "--check", "#startup_shortcut",
            "--check", "#quick_launch_shortcut", "--edit", "#inst_directory=" + folder_text,
            "--text", "#disk_free=1 GB", "--attr", "bundle=1", "--html", "#KzSoftBindList=" + offer_lines(offers)]


class InstallerUser:
    """The installer's window on the screen and the user's hands on it."""

    def __init__(self, run, shots_dir=None, shot_prefix=""):
        self.run = run
        self.shots_dir = shots_dir
        self.shot_prefix = shot_prefix
        self.window = None
        self.boxes = None
        self.last = None
        self.pid = None

    # ---- Finding the window ----
    def wait_for_window(self, timeout=SCREEN_TIMEOUT):
        """Waits for the installer's main window to show a painted page; returns its first image."""
        def shown():
            if not self.run.running():
                raise RuntimeError("the installer ended before it showed its window (exit code %s)"
                                   % self.run.wait(5))
            window = x_screen.largest_window(x_screen.visible_windows(classname="harbex.exe"))
            if window is None:
                return None
            image = x_screen.capture_window(window)
            return (window, image) if image.colours() >= 3 else None
        self.window, self.last = wait_for(shown, timeout, "the installer's window")
        out = subprocess.run(["xdotool", "getwindowpid", str(self.window.wid)], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        self.pid = int(out.stdout) if out.stdout.strip().isdigit() else None
        return self.last

    def learn_page(self, states):
        """Lays the page out at the window's size in the given states (see PageBoxes)."""
        _, _, width, height = self.window.geometry()
        self.boxes = PageBoxes(self.run.build, width, height, states)

    def window_shown(self):
        return any(w == self.window for w in x_screen.visible_windows(classname="harbex.exe"))

    def other_windows(self):
        """The installer's visible windows other than its main window (the progress popup, a menu, a box)."""
        return [w for w in x_screen.visible_windows(classname="harbex.exe") if w != self.window]

    # ---- Seeing ----
    def capture(self):
        return x_screen.capture_window(self.window)

    def screen_box(self, state, element_id):
        """The element's box in the window image's pixels."""
        return self.boxes.box(state, element_id)

    def wait_for_new_screen(self, before=None, share=0.05, box=None, settle=True, timeout=SCREEN_TIMEOUT,
                            what="a new screen"):
        """Waits until the window shows an image that differs from before (default: the last one seen) in more
        than share of its pixels (within box, window pixels, when given) and, with settle, stays the same for one
        more look; returns that image and keeps it as the last one seen."""
        before = before or self.last
        previous = [None]

        def changed():
            image = self.capture()
            if image.changed_share(before, box) <= share:
                previous[0] = None
                return None
            if settle and (previous[0] is None or image.changed_share(previous[0]) > 0):
                previous[0] = image
                return None
            return image
        self.last = wait_for(changed, timeout, what, poll=POLL)
        return self.last

    def save(self, name, image=None):
        """Saves the image (default: the last one seen) as <shots_dir>/<prefix><name>.png; its path."""
        if not self.shots_dir:
            return None
        os.makedirs(self.shots_dir, exist_ok=True)
        path = os.path.join(self.shots_dir, self.shot_prefix + name + ".png")
        (image or self.last).save_png(path)
        return path

    # ---- Acting ----
    def point(self, state, element_id):
        """The screen point at the middle of the element."""
        x, y, _, _ = self.window.geometry()
        cx, cy = self.boxes.center(state, element_id)
        return x + cx, y + cy

    def click(self, state, element_id, expect_change=True, share=0.02):
        """Clicks the element of the screen state; with expect_change, waits until the element's part of the
        window looks different (a tick, a pressed button, a new screen) and returns the new image."""
        before = self.capture()
        x_screen.click(*self.point(state, element_id))
        if not expect_change:
            return before
        return self.wait_for_new_screen(before, share, self.boxes.box(state, element_id), settle=True,
                                        what="a change after the click on %s" % element_id)

    def keys(self, *keys):
        self.window.focus()
        x_screen.press_keys(*keys)

    def type_into(self, state, element_id, text):
        """Clicks into the text field and replaces its text by typing, as a user selects the old text and types."""
        x_screen.click(*self.point(state, element_id))
        time.sleep(0.2)
        self.window.focus()
        x_screen.press_keys("End", "shift+Home", "BackSpace")
        x_screen.type_text(text)

    def stays_unchanged(self, seconds, box=None):
        """True when the window (within box) shows the same image for the given time: for things that must not
        happen, whose absence only time can show."""
        before = self.capture()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            time.sleep(POLL)
            if self.capture().changed_share(before, box) > 0:
                return False
        return True

    def end(self):
        """Ends the installer's process when it still runs (by its process id), and the run."""
        if self.pid and self.run.running():
            try:
                os.kill(self.pid, signal.SIGKILL)
            except OSError:
                pass
        self.run.kill()
