"""The X display as a user meets it: the windows that Wine shows there, what the screen shows inside them, and
real mouse clicks and key presses (xdotool, which sends them through the XTEST extension like a device would).

Every function works on the display named by DISPLAY. Screen captures are taken with ImageMagick's import from
the root window, so that with a compositing manager running they show what a person sees, transparency and
shadows included.
"""
import struct
import subprocess
import time
import zlib


class XError(Exception):
    """An X tool failed."""


def _run(args, check=True):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and result.returncode != 0:
        raise XError("%s: %s" % (" ".join(args), result.stderr.decode(errors="replace").strip()))
    return result


def screen_size():
    """(width, height) of the screen."""
    width, height = _run(["xdotool", "getdisplaygeometry"]).stdout.decode().split()
    return int(width), int(height)


class Window:
    """A top-level X window and its place on the screen."""

    def __init__(self, wid):
        self.wid = wid

    def geometry(self):
        """(x, y, width, height) of the window on the screen."""
        out = _run(["xdotool", "getwindowgeometry", "--shell", str(self.wid)]).stdout.decode()
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def focus(self):
        """Gives the window the X input focus: without a window manager, keys reach a Wine window only then."""
        _run(["xdotool", "windowfocus", "--sync", str(self.wid)], check=False)

    def __eq__(self, other):
        return isinstance(other, Window) and other.wid == self.wid

    def __hash__(self):
        return hash(self.wid)


def visible_windows(classname=None, name=None):
    """The visible top-level windows of a program (its WM_CLASS name, as Wine sets it: "harbex.exe") or with a
    title matching the regular expression name, in the order the server lists them."""
    args = ["xdotool", "search", "--onlyvisible"]
    args += ["--classname", classname] if classname else ["--name", name]
    out = _run(args, check=False).stdout.decode().split()
    return [Window(int(wid)) for wid in out]


def largest_window(windows):
    """The window of the list that covers the most screen, or None."""
    best, area = None, 0
    for window in windows:
        try:
            _, _, width, height = window.geometry()
        except XError:
            continue
        if width * height > area:
            best, area = window, width * height
    return best


class Image:
    """What the screen showed in a rectangle at one moment: width x height RGB pixels, row by row."""

    def __init__(self, x, y, width, height, rgb):
        self.x, self.y, self.width, self.height, self.rgb = x, y, width, height, rgb

    def changed_share(self, other, box=None):
        """The share (0 to 1) of pixels that differ from the other image of the same rectangle, within box
        (left, top, right, bottom in the image's own pixels) when given; 1 when the rectangles differ."""
        if other is None or (other.x, other.y, other.width, other.height) != (self.x, self.y, self.width,
                                                                              self.height):
            return 1.0
        left, top, right, bottom = box or (0, 0, self.width, self.height)
        left, top = max(0, left), max(0, top)
        right, bottom = min(self.width, right), min(self.height, bottom)
        if right <= left or bottom <= top:
            return 0.0
        # Every second row and column: a screen change is never a single pixel, and this keeps a look quick.
        stride = self.width * 3
        changed = looked = 0
        for row in range(top, bottom, 2):
            start = row * stride + left * 3
            a = self.rgb[start:start + (right - left) * 3]
            b = other.rgb[start:start + (right - left) * 3]
            looked += (right - left + 1) // 2
            if a != b:
                changed += sum(1 for i in range(0, len(a), 6) if a[i:i + 3] != b[i:i + 3])
        return changed / float(looked)

    def colours(self):
        """How many different colours the image holds (a painted page has many, an empty window one)."""
        return len({self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3 * 7)})

    def save_png(self, path):
        raw = bytearray()
        stride = self.width * 3
        for row in range(self.height):
            raw.append(0)
            raw += self.rgb[row * stride:(row + 1) * stride]

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" +
                    chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


def capture(x, y, width, height):
    """What the screen shows in the rectangle now."""
    out = _run(["import", "-silent", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                "+repage", "-depth", "8", "rgb:-"]).stdout
    if len(out) != width * height * 3:
        raise XError("import gave %d bytes for %dx%d" % (len(out), width, height))
    return Image(x, y, width, height, out)


def capture_window(window):
    x, y, width, height = window.geometry()
    return capture(x, y, width, height)


def click(x, y, button=1):
    """Moves the pointer to the screen point and clicks there, as a hand on the mouse would: a move, a short rest
    so that the program sees the pointer arrive, then the press and the release."""
    _run(["xdotool", "mousemove", "--sync", str(x), str(y)])
    time.sleep(0.1)
    _run(["xdotool", "click", str(button)])


def move_pointer(x, y):
    _run(["xdotool", "mousemove", "--sync", str(x), str(y)])


def press_keys(*keys):
    """Presses the keys (X key names such as Return, Escape, ctrl+a) one after another into the focused window."""
    _run(["xdotool", "key", "--delay", "60"] + list(keys))


def type_text(text):
    """Types the text key by key into the focused window."""
    _run(["xdotool", "type", "--delay", "40", text])
