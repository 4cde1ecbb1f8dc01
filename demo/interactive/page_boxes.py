"""Where the elements of the installer's screens are, taken from the page itself: the preview tool ui_preview lays
out insui/install.htm of the built UI package in the language and at the window size of the installer's window,
in the states that the installer's screens have, and writes every displayed element's box
(scripts/preview-ui shows the same states as pictures). Nothing here knows a pixel of the design.
"""
import html
import json
import os
import subprocess
import tempfile

from installer_run import ROOT, windows_path


def offer_lines(offers, license_text="View user license"):
    """The offer list's markup as the installer writes it into KzSoftBindList: one line per offer (id, name and
    agreement address or description), each checked."""
    lines = []
    for offer in offers:
        if offer.get("Agreement"):
            lines.append('<div><a type="check" id="%s" checked>%s</a><a id="BindLicense" type="button" '
                         'class="link2" href="#" url="%s"> [ %s ]</a></div>'
                         % (html.escape(offer["Id"]), html.escape(offer["Name"]), html.escape(offer["Agreement"]),
                            html.escape(license_text)))
        else:
            lines.append('<div><a type="check" id="%s" checked>%s</a><span class="note"> [ %s ]</span></div>'
                         % (html.escape(offer["Id"]), html.escape(offer["Name"]),
                            html.escape(offer.get("Description", ""))))
    return "".join(lines)


class PageBoxes:
    """The element boxes of named screen states, in window client pixels ({"id": (left, top, right, bottom)})."""

    def __init__(self, build, width, height, states, language="en"):
        """states: a list of (name, [ui_preview options]); each state's options apply on top of the previous
        state's, so a later state is an earlier one with something more."""
        self.states = {}
        build = os.path.abspath(build)
        env = dict(os.environ)
        env.setdefault("HARBEX_WINEPREFIX", os.path.join(build, "wineprefix"))
        env.setdefault("WINEDEBUG", "-all")
        with tempfile.TemporaryDirectory(prefix="harbex-boxes-") as folder:
            command = [os.path.join(ROOT, "scripts", "wine-run"), os.path.join(build, "bin", "ui_preview.exe"),
                       windows_path(os.path.join(build, "ui", "insui.zip")),
                       windows_path(os.path.join(build, "demo", "Language")), "-", "--lang", language,
                       "--size", "%d,%d" % (width, height)]
            files = {}
            for name, options in states:
                files[name] = os.path.join(folder, name + ".json")
                command += list(options) + ["--boxes", windows_path(files[name])]
            result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            if result.returncode != 0:
                raise RuntimeError("ui_preview failed: %s" % result.stderr.decode(errors="replace"))
            for name, path in files.items():
                with open(path, encoding="utf-8") as f:
                    self.states[name] = {key: tuple(box) for key, box in json.load(f).items()}

    def box(self, state, element_id):
        boxes = self.states[state]
        if element_id not in boxes:
            raise KeyError("%s is not displayed on the screen %s" % (element_id, state))
        return boxes[element_id]

    def center(self, state, element_id):
        left, top, right, bottom = self.box(state, element_id)
        return (left + right) // 2, (top + bottom) // 2
