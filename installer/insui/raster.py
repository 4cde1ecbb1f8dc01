"""A small anti-aliased rasteriser and the PNG and ICO encoders that the UI package's images are made with.

Shapes are signed-distance functions in pixel units (negative inside); a pixel's coverage is its distance
clamped to the half pixel around the edge, which anti-aliases straight and curved edges alike without
supersampling. Colours are (r, g, b, a) with components from 0 to 1; the canvas keeps them premultiplied.
"""
import math
import struct
import zlib


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    """The colour between a and b at t (0 gives a, 1 gives b)."""
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


def hex_colour(text, alpha=1.0):
    text = text.lstrip("#")
    return (int(text[0:2], 16) / 255.0, int(text[2:4], 16) / 255.0, int(text[4:6], 16) / 255.0, alpha)


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


# ---- Signed distances ----

def rounded_rect(x0, y0, x1, y1, radius):
    """The distance function of the rectangle (x0, y0)-(x1, y1) with corners of the given radius."""
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - radius, (y1 - y0) / 2.0 - radius

    def distance(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return distance


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2.0


def capsule(ax, ay, bx, by, width):
    """A stroke of the given width from a to b with round ends."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def distance(x, y):
        t = clamp(((x - ax) * dx + (y - ay) * dy) / length2)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2.0
    return distance


def polyline(points, width):
    """A stroke along the points with round joins and ends."""
    parts = [capsule(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1], width)
             for i in range(len(points) - 1)]
    return lambda x, y: min(p(x, y) for p in parts)


def polygon(points):
    """The distance function of a simple polygon (even-odd rule)."""
    n = len(points)

    def distance(x, y):
        best = float("inf")
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            ex, ey = xj - xi, yj - yi
            length2 = ex * ex + ey * ey or 1e-9
            t = clamp(((x - xi) * ex + (y - yi) * ey) / length2)
            d = math.hypot(x - xi - t * ex, y - yi - t * ey)
            if d < best:
                best = d
            if (yi > y) != (yj > y) and x < xi + (y - yi) * ex / (ey or 1e-9):
                inside = not inside
            j = i
        return -best if inside else best
    return distance


def quad_bezier(p0, p1, p2, steps=24):
    """Points along the quadratic curve from p0 to p2 pulled towards p1 (p0 and p2 included)."""
    out = []
    for k in range(steps + 1):
        t = k / float(steps)
        u = 1 - t
        out.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                    u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return out


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def subtract(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def scaled(shape_in_unit_square, size, inset=0.0):
    """A shape drawn in the unit square, scaled to size pixels (distances scale with it)."""
    span = size - 2 * inset
    return lambda x, y: shape_in_unit_square((x - inset) / span, (y - inset) / span) * span


# ---- Canvas ----

class Canvas:
    """Premultiplied RGBA pixels, transparent at the start; pixel (x, y) covers [x, x+1) x [y, y+1)."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def blend(self, x, y, colour, coverage):
        a = colour[3] * coverage
        if a <= 0:
            return
        p = self.pixels[y * self.width + x]
        k = 1 - a
        p[0] = colour[0] * a + p[0] * k
        p[1] = colour[1] * a + p[1] * k
        p[2] = colour[2] * a + p[2] * k
        p[3] = a + p[3] * k

    def fill(self, shape, paint, box=None):
        """Paints the shape; paint is a colour or a function (x, y) -> colour of the pixel centre."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        fixed = None if callable(paint) else paint
        for y in range(y0, y1):
            cy = y + 0.5
            for x in range(x0, x1):
                cx = x + 0.5
                coverage = clamp(0.5 - shape(cx, cy))
                if coverage > 0:
                    self.blend(x, y, fixed or paint(cx, cy), coverage)

    def fill_soft(self, alpha_at, colour, box=None):
        """Paints colour with the alpha that alpha_at(x, y) gives for each pixel centre (shadows, glows)."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        for y in range(max(0, int(y0)), min(self.height, int(y1))):
            for x in range(max(0, int(x0)), min(self.width, int(x1))):
                self.blend(x, y, colour, alpha_at(x + 0.5, y + 0.5))

    def draw(self, other, left, top):
        """Composites another canvas over this one at (left, top)."""
        for y in range(other.height):
            ty = top + y
            if not 0 <= ty < self.height:
                continue
            for x in range(other.width):
                tx = left + x
                if not 0 <= tx < self.width:
                    continue
                s = other.pixels[y * other.width + x]
                if s[3] <= 0:
                    continue
                d = self.pixels[ty * self.width + tx]
                k = 1 - s[3]
                for i in range(4):
                    d[i] = s[i] + d[i] * k

    def rgba_rows(self):
        """Straight (not premultiplied) 8-bit RGBA rows, top row first."""
        rows = []
        for y in range(self.height):
            row = bytearray()
            for x in range(self.width):
                r, g, b, a = self.pixels[y * self.width + x]
                if a <= 1e-6:
                    row += b"\x00\x00\x00\x00"
                    continue
                row += bytes((int(clamp(r / a) * 255 + 0.5), int(clamp(g / a) * 255 + 0.5),
                              int(clamp(b / a) * 255 + 0.5), int(clamp(a) * 255 + 0.5)))
            rows.append(bytes(row))
        return rows


# ---- Encoders ----

def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def _filtered(row, previous):
    """The row under the PNG filter that leaves the smallest sum of bytes (as signed), with its type byte."""
    n = len(row)
    candidates = []
    none = bytes(row)
    sub = bytes((row[i] - (row[i - 4] if i >= 4 else 0)) & 0xFF for i in range(n))
    up = bytes((row[i] - previous[i]) & 0xFF for i in range(n))
    paeth = bytes((row[i] - _paeth(row[i - 4] if i >= 4 else 0, previous[i],
                                   previous[i - 4] if i >= 4 else 0)) & 0xFF for i in range(n))
    for kind, data in ((0, none), (1, sub), (2, up), (4, paeth)):
        cost = sum(v if v < 128 else 256 - v for v in data)
        candidates.append((cost, kind, data))
    cost, kind, data = min(candidates)
    return bytes((kind,)) + data


def encode_png(canvas):
    rows = canvas.rgba_rows()
    previous = bytes(canvas.width * 4)
    raw = bytearray()
    for row in rows:
        raw += _filtered(row, previous)
        previous = row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def encode_ico(canvases):
    """An icon file with one 32-bit image (alpha and an AND mask of the transparent pixels) per canvas."""
    return encode_ico_rows([(c.width, c.height, c.rgba_rows()) for c in canvases])


def encode_ico_rows(images):
    """encode_ico of images given as (width, height, straight 8-bit RGBA rows, top row first)."""
    encoded = []
    for width, height, rows in images:
        bgra = bytearray()
        mask = bytearray()
        mask_stride = ((width + 31) // 32) * 4
        for row in reversed(rows):  # bottom-up
            bits = bytearray(mask_stride)
            for x in range(width):
                r, g, b, a = row[4 * x:4 * x + 4]
                bgra += bytes((b, g, r, a))
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(bgra) + len(mask), 0, 0, 0, 0)
        encoded.append((width, height, header + bytes(bgra) + bytes(mask)))
    out = struct.pack("<HHH", 0, 1, len(encoded))
    offset = 6 + 16 * len(encoded)
    for w, h, data in encoded:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in encoded)
