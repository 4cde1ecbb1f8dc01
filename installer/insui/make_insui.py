#!/usr/bin/env python3
"""Builds the installer's UI package and program icon.

Usage: make_insui.py SOURCE_DIR ZIP_OUT ICO_OUT [IMAGES_DIR]

The package holds the pages and style sheets of SOURCE_DIR under insui/ and the images drawn by artwork.py under
insui/images/; its entries carry a fixed date so that the same sources give the same bytes. IMAGES_DIR, when
given, also receives the images as files (for looking at them).
"""
import os
import sys
import zipfile

sys.dont_write_bytecode = True  # nothing of the build lands in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import artwork  # noqa: E402
from raster import encode_ico, encode_png, hex_colour  # noqa: E402

PAGES = ["install.htm", "download-popup.htm", "common.css", "install.css", "popup.css"]

WHITE = (1.0, 1.0, 1.0, 1.0)
SLATE = hex_colour("64748B")
BLUE = hex_colour("2563EB")


def images():
    """Every image of the package, by its name under insui/images/."""
    return {
        "card.png": artwork.card_with_shadow(),
        "hero.png": artwork.hero(),
        "scrim.png": artwork.scrim(),
        "popup-card.png": artwork.popup_card(),
        "logo-96.png": artwork.logo(96),
        "logo-ready-96.png": artwork.logo_ready(96),
        "logo-28.png": artwork.logo(28),
        "logo-20.png": artwork.logo(20, bold=True),
        "win-min.png": artwork.glyph_minimize(WHITE),
        "win-close.png": artwork.glyph_close(WHITE),
        "win-close-dark.png": artwork.glyph_close(SLATE),
        "chevron-down.png": artwork.glyph_chevron(BLUE, up=False),
        "chevron-up.png": artwork.glyph_chevron(BLUE, up=True),
        "arrow.png": artwork.glyph_arrow(BLUE),
        "folder.png": artwork.glyph_folder(SLATE),
        "spinner.png": artwork.spinner(22, WHITE),
    }


def write_zip(path, entries):
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(entries):
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, entries[name])
    os.replace(tmp, path)


def write_file(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    source, zip_out, ico_out = sys.argv[1:4]
    images_dir = sys.argv[4] if len(sys.argv) == 5 else None
    entries = {}
    for name in PAGES:
        with open(os.path.join(source, name), "rb") as f:
            entries["insui/" + name] = f.read()
    pngs = {name: encode_png(canvas) for name, canvas in images().items()}
    for name, data in pngs.items():
        entries["insui/images/" + name] = data
    for path in (zip_out, ico_out):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    write_zip(zip_out, entries)
    write_file(ico_out, encode_ico([artwork.logo(16, bold=True), artwork.logo(32, bold=True), artwork.logo(48)]))
    if images_dir:
        os.makedirs(images_dir, exist_ok=True)
        for name, data in pngs.items():
            write_file(os.path.join(images_dir, name), data)


if __name__ == "__main__":
    main()
