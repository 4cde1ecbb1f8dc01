#!/usr/bin/env python3
"""Writes the base folders that installer_popup_tests use as g_baseDir: each holds install_data/insui.zip with
its own insui/download-popup.htm.

  full/        a 420 x 310 popup page with every element the popup uses
  small/       a 320 x 200 page, below the popup's minimum tracking size
  nocaption/   the full page without its ".caption"
  nowinclose/  the full page with a ".caption" but no "#WIN-CLOSE"

Usage: make_popup_test_ui.py OUTPUT_DIR
"""
import os
import shutil
import sys
import zipfile

STYLE = """
html, body { margin: 0; padding: 0; }
body { position: relative; width: 420px; height: 310px; background: #f3f6fb; color: #203040;
       font-family: Tahoma, Arial; font-size: 12px; }
.caption { position: absolute; left: 0; top: 0; width: 420px; height: 32px; background: #1f5fbf; color: #ffffff; }
.caption .title { position: absolute; left: 12px; top: 9px; font-weight: bold; }
#WIN-CLOSE { position: absolute; left: 388px; top: 5px; width: 24px; height: 22px; background: #d04040;
             color: #ffffff; border: 1px solid #802020; }
#info { position: absolute; left: 20px; top: 70px; width: 380px; font-size: 14px; }
#download_rate { font-weight: bold; color: #1f5fbf; }
#download_progress { position: absolute; left: 20px; top: 110px; width: 380px; height: 18px; }
#close { position: absolute; left: 20px; top: 250px; width: 120px; height: 30px; }
#BTN_CLOSE { position: absolute; left: 280px; top: 250px; width: 120px; height: 30px; background: #dde6f3;
             text-align: center; line-height: 30px; }
"""

CAPTION = '<div class="caption"><span class="title">Torvane Setup</span>{close}</div>'
WIN_CLOSE = '<button id="WIN-CLOSE">x</button>'
BODY = """<div id="info">Downloaded: <span id="download_rate">-</span></div>
<progress id="download_progress" max="100" value="0"></progress>
<button id="close">Close</button>
<div id="BTN_CLOSE">Hide</div>"""


def page(caption):
    return ("<html><head><style>" + STYLE + "</style></head><body>" + caption + BODY +
            "</body></html>").encode("utf-8")


PAGES = {
    "full": page(CAPTION.format(close=WIN_CLOSE)),
    "small": b'<html><body style="margin: 0"><div style="width: 320px; height: 200px; background: #f3f6fb">'
             b'small</div></body></html>',
    "nocaption": page(""),
    "nowinclose": page(CAPTION.format(close="")),
}


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    for name, html in PAGES.items():
        folder = os.path.join(out, name, "install_data")
        os.makedirs(folder)
        with zipfile.ZipFile(os.path.join(folder, "insui.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("insui/download-popup.htm", html)
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
