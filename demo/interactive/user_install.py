#!/usr/bin/env python3
"""A whole install with the mouse and the keyboard, as a user makes it: the installer starts from a base folder
laid out as a user receives it (a copy of <build>/demo with the launch screen on), the user waits for the options
screen, unticks the first offer, opens "Customize", ticks the desktop shortcut, types an install folder, presses
the start button, watches the download and the installing screen, and starts the browser from the launch screen.
A picture of each screen is saved. The local services must listen (scripts/with-services) and DISPLAY must name
an X display (with a compositing manager for the windows' transparency: scripts/with-compositor).

    user_install.py --build BUILD --shots DIR [--scratch DIR]

prints what the run did (scripts/demo-report) and exits with 0 when the browser was started and the installer
ended as it should. With --by-hand instead of --shots, the installer is only started, from the same base folder
and with the same services, and a person installs on the display; the report follows once the installer ends.
"""
import argparse
import base64
import os
import re
import subprocess
import sys

import x_screen
from installer_run import ROOT, InstallerRun, Services, read_mark, wait_for, windows_path
from installer_user import SCREEN_TIMEOUT, InstallerUser, options_screen_state, served_offers

# Slow enough to watch the progress for a few seconds, fast enough to keep the run short: every range after the
# size probe comes in 32 KiB pieces 40 ms apart (about 0.8 MB/s a connection).
DOWNLOAD_PACE = {"chunk_size": 32768, "chunk_delay_ms": 40}
# How long the stand-in setup takes, so that the installing screen can be seen (and pictured).
SETUP_DURATION_MS = "2500"


def pace_download(services, pace=DOWNLOAD_PACE):
    """Slows the package's download down to the pace: the first request (the size probe) at full speed, every
    later one paced."""
    services.control("/_control", [{"path": "/kz_setup.exe", "times": 1}, dict({"path": "/kz_setup.exe"}, **pace)])


def serve_signed_offers(services, build, offers):
    """Serves each offer as a signed program that leaves its start record beside itself (the signed test program
    of the build), under the offer's own file name, so that the offer downloader's start of it shows."""
    with open(os.path.join(build, "signing", "maker", "harbex_mark_program.exe"), "rb") as f:
        program = f.read()
    for offer in offers:
        path = "/" + offer["DownloadUrl"].split("//", 1)[1].split("/", 1)[1]
        services.control("/_control/file", {"path": path, "filename": path.rsplit("/", 1)[1],
                                            "content_base64": base64.b64encode(program).decode()})


def start_installer(build, services, scratch, config=None, shots=None, shot_prefix=""):
    """A fresh scratch base folder with the launch screen on and the configuration's changes, the installer
    started from it, and its options screen awaited. Returns (run, user, offers, start_of_log)."""
    offers = served_offers()
    run = InstallerRun(build, scratch)
    run.set_config("ShowNewFeatures", "1")
    for key, value in (config or {}).items():
        run.set_config(key, value)
    since = len(services.log())
    run.start(environment={"KZ_SETUP_DEMO_DURATION_MS": SETUP_DURATION_MS})
    user = InstallerUser(run, shots, shot_prefix)
    try:
        loading = user.wait_for_window()
        wait_for(lambda: services.requests("/online_install/", since), SCREEN_TIMEOUT, "the version answer")
        user.wait_for_new_screen(loading, 0.05, what="the options screen")
        user.learn_page([
            ("options", options_screen_state(offers, "")),
            ("customized", ["--check", "#customize"]),
            ("exit", ["--attr", "alert=exit"]),
            ("download", ["--attr", "alert=", "--attr", "page=download"]),
            ("launch", ["--attr", "page=launch"]),
        ])
    except Exception:
        user.end()
        raise
    return run, user, offers, since


def install(user, folder):
    """The user's part of an install from the options screen on: untick the first offer, Customize, the desktop
    shortcut, the install folder, the start button; then the download, installing and launch screens, each
    pictured; then "Start browsing". Returns the pictures' paths by screen."""
    run = user.run
    offers = served_offers()
    shots = {"options": user.save("options")}
    user.click("options", offers[0]["Id"])
    user.click("options", "customize", share=0.01)
    user.click("customized", "desktop_shortcut")
    user.type_into("customized", "inst_directory", folder)
    user.wait_for_new_screen(share=0.0, box=user.screen_box("customized", "inst_directory"),
                             what="the typed folder")
    shots["customized"] = user.save("customized")

    options = user.capture()
    x_screen.click(*user.point("customized", "start_install"))
    user.wait_for_new_screen(options, 0.1, settle=False, what="the download screen")
    # A moment of progress before the picture.
    user.wait_for_new_screen(share=0.0, box=user.screen_box("download", "download_rate"), settle=False,
                             what="the download's progress")
    shots["download"] = user.save("download")

    # The installing screen shows from the package's check to the setup's end; the setup's start record tells
    # that it is there.
    wait_for(run.setup_mark, SCREEN_TIMEOUT, "the setup's start")
    installing = user.wait_for_new_screen(share=0.0, settle=True, what="the installing screen")
    shots["installing"] = user.save("installing")
    user.wait_for_new_screen(installing, 0.05, what="the launch screen")
    shots["launch"] = user.save("launch")

    user.click("launch", "launch_now", expect_change=False)
    return shots


def browser_started(folder, timeout=SCREEN_TIMEOUT):
    """Waits for the installed browser's start record and its window titled "Torvane"; the record and the window."""
    mark = wait_for(lambda: read_mark(os.path.join(folder, "Bin", "Torvane.exe.mark")), timeout,
                    "the browser's start record")
    window = wait_for(lambda: x_screen.visible_windows(name="^Torvane$"), timeout, "the browser's window")[0]
    return mark, window


def close_browser(window):
    """Closes the browser's window as its user would: Alt+F4 on it."""
    window.focus()
    x_screen.press_keys("alt+F4")
    wait_for(lambda: not x_screen.visible_windows(name="^Torvane$"), 30, "the browser's window to close")


def unix_folder(build, folder):
    """The Unix path of a Windows folder of the build's Wine prefix."""
    env = dict(os.environ, HARBEX_WINEPREFIX=os.path.join(build, "wineprefix"), WINEDEBUG="-all")
    out = subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), "winepath", "-u", folder], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode().strip()
    return out.rstrip("/") or folder


def installed_folder(build, run):
    """Where the setup was told to install (its /KzPath=), as a Unix path; None when it did not run."""
    mark = run.setup_mark()
    found = re.search(r'/KzPath="([^"]*)"', mark["command_line"]) if mark else None
    return unix_folder(build, found.group(1)) if found else None


def describe_handover(run, folder):
    """Prints what the run handed over to the offer downloader and whether the browser was started."""
    bind = run.bind_list()
    if bind is None:
        print("No offers were handed over (no selbind.ini).")
    else:
        urls = [v for k, v in sorted(bind.get("BindPath", {}).items())]
        print("The offers handed over: %s lists %s" % (os.path.join(run.bind_dir, "selbind.ini"),
                                                       ", ".join(urls) if urls else "none"))
        started = [name[:-len(".mark")] for name in sorted(os.listdir(run.bind_dir)) if name.endswith(".mark")]
        print("  offers that the offer downloader started there: %s" % (", ".join(started) if started else "none"))
    browser = read_mark(os.path.join(folder, "Bin", "Torvane.exe.mark")) if folder else None
    print("The installed browser was %s" % ("started: %s" % browser["command_line"] if browser else "not started"))
    print()


def by_hand(build, services, scratch):
    """Starts the installer for a person at the display and waits for its end; the run."""
    run = InstallerRun(build, scratch)
    run.set_config("ShowNewFeatures", "1")
    run.start(environment={"KZ_SETUP_DEMO_DURATION_MS": SETUP_DURATION_MS}, timeout_s=3600)
    print("The installer's window is open on your display: install Torvane with the mouse and the keyboard (or "
          "leave it with its close button). Waiting for it to end...", flush=True)
    run.wait(None)
    return run


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    way = parser.add_mutually_exclusive_group(required=True)
    way.add_argument("--shots")
    way.add_argument("--by-hand", action="store_true")
    parser.add_argument("--scratch")
    args = parser.parse_args(argv[1:])
    build = os.path.abspath(args.build)
    scratch = os.path.abspath(args.scratch or os.path.join(build, "demo-interactive"))
    services = Services(build, os.environ["HARBEX_SERVICES_LOG"])
    services.reset()
    pace_download(services)
    serve_signed_offers(services, build, served_offers())

    if args.by_hand:
        run = by_hand(build, services, scratch)
        ok = run.exit_code == 1
    else:
        folder = os.path.join(scratch, "Torvane Browser")
        run, user, _, _ = start_installer(build, services, scratch, shots=args.shots)
        ok = False
        try:
            install(user, windows_path(folder))
            mark, window = browser_started(folder)
            user.save("browser", x_screen.capture_window(window))
            exit_code = run.wait(SCREEN_TIMEOUT)
            close_browser(window)
            ok = exit_code == 1
        finally:
            user.end()
        print("The screens, as the user saw them: %s" % ", ".join(sorted(os.listdir(args.shots))))
        print("  in %s" % args.shots)
        print()
    folder = installed_folder(build, run) or os.path.join(scratch, "Torvane")
    describe_handover(run, folder)
    subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "demo-report"), "--log", services.log_path,
                    "--temp", run.temp, "--demo", run.base, "--install", folder,
                    "--exit-code", str(run.exit_code)])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
