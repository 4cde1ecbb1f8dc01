"""The Torvane Breeze artwork of the installer: the logo, the card and its shadow, the hero gradient, the window
glyphs and the small icons, each drawn into a canvas of raster.py.

The main window's card is CARD_W x CARD_H pixels with corners of CARD_RADIUS; the style sheets place it inside
the body's padding (PAD_TOP, PAD_SIDE, PAD_BOTTOM: the shadow falls downwards, and the installer centres the
window as if its content sat at its top), so the images and the style sheets must agree on these numbers.
"""
import math

from raster import (Canvas, capsule, circle, clamp, hex_colour, intersect, mix, polygon, polyline, quad_bezier,
                    ring, rounded_rect, smoothstep, subtract)

CARD_W, CARD_H, CARD_RADIUS = 640, 440, 12
PAD_TOP, PAD_SIDE, PAD_BOTTOM = 10, 16, 22
POPUP_W, POPUP_H, POPUP_RADIUS, POPUP_PAD = 320, 118, 10, 12

WHITE = (1.0, 1.0, 1.0, 1.0)
SHADOW = hex_colour("0B1530")

# The hero: deep navy at the top left, brand blue at the bottom right, with a glow behind the logo.
HERO_TOP = hex_colour("0A1A47")
HERO_BOTTOM = hex_colour("1740A8")
HERO_GLOW = hex_colour("38BDF8")
LOGO_CENTRE = (320.0, 112.0)  # where the style sheets put the hero logo's centre, in card pixels

# The logo's disc runs from teal through sky to brand blue.
DISC_STOPS = [(0.0, hex_colour("5EEAD4")), (0.42, hex_colour("0EA5E9")), (0.78, hex_colour("2563EB")),
              (1.0, hex_colour("1E3A8A"))]


def gradient(stops, t):
    t = clamp(t)
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return mix(c0, c1, (t - t0) / ((t1 - t0) or 1))
    return stops[-1][1]


def hero_colour(x, y):
    """The hero's colour at card pixel (x, y)."""
    t = clamp(0.30 * x / CARD_W + 0.70 * y / CARD_H)
    base = mix(HERO_TOP, HERO_BOTTOM, smoothstep(0.0, 1.0, t))
    d = math.hypot(x - LOGO_CENTRE[0], (y - LOGO_CENTRE[1]) * 1.25) / 300.0
    glow = 0.34 * (1 - clamp(d)) ** 2.2
    return mix(base, HERO_GLOW, glow)


# ---- The logo ----

def _sail_shapes(size, bold):
    """The white sails and the hull of the logo for a logo of size pixels (bold: simpler, thicker shapes)."""
    s = float(size)

    def p(x, y):
        return (x * s, y * s)
    if bold:
        main = [p(0.54, 0.16)] + [p(0.54, 0.70)] + quad_bezier(p(0.20, 0.70), p(0.26, 0.36), p(0.54, 0.16))[:-1]
        jib = [p(0.62, 0.28), p(0.62, 0.70)] + quad_bezier(p(0.82, 0.70), p(0.80, 0.44), p(0.62, 0.28))[:-1]
        hull = quad_bezier(p(0.18, 0.76), p(0.50, 0.96), p(0.84, 0.76)) + quad_bezier(p(0.84, 0.76), p(0.50, 0.80),
                                                                                   p(0.18, 0.76))[1:-1]
    else:
        main = [p(0.535, 0.19)] + [p(0.535, 0.68)] + quad_bezier(p(0.24, 0.68), p(0.28, 0.38), p(0.535, 0.19))[:-1]
        jib = [p(0.595, 0.29), p(0.595, 0.68)] + quad_bezier(p(0.78, 0.68), p(0.775, 0.45), p(0.595, 0.29))[:-1]
        hull = quad_bezier(p(0.22, 0.735), p(0.50, 0.90), p(0.80, 0.735)) + quad_bezier(p(0.80, 0.735),
                                                                                      p(0.50, 0.79),
                                                                                      p(0.22, 0.735))[1:-1]
    return polygon(main), polygon(jib), polygon(hull)


def draw_logo(canvas, left, top, size, bold=False):
    """The Torvane Breeze mark: a disc in the brand gradient with two white sails over a white hull."""
    r = size / 2.0
    cx, cy = left + r, top + r
    disc = circle(cx, cy, r - 0.25)

    def disc_paint(x, y):
        t = ((x - left) + (y - top)) / (2.0 * size)
        c = gradient(DISC_STOPS, t)
        # A soft light from the top left gives the disc some depth.
        shine = 0.16 * (1 - clamp(math.hypot(x - (left + 0.3 * size), y - (top + 0.25 * size)) / (0.75 * size)))
        return mix(c, WHITE, shine)
    box = (left, top, left + size, top + size)
    canvas.fill(disc, disc_paint, box)
    main, jib, hull = _sail_shapes(size, bold)
    shift = lambda shape: (lambda x, y: shape(x - left, y - top))
    canvas.fill(shift(main), WHITE, box)
    canvas.fill(shift(jib), (1.0, 1.0, 1.0, 0.86), box)
    canvas.fill(shift(hull), WHITE, box)


def logo(size, bold=False):
    c = Canvas(size, size)
    draw_logo(c, 0, 0, size, bold)
    return c


def logo_ready(size):
    """The logo with a green check badge at its lower right: the browser is installed."""
    badge = round(size * 0.34)
    c = Canvas(size + 4, size + 4)
    draw_logo(c, 0, 0, size)
    bx, by = size + 4 - badge / 2.0 - 1, size + 4 - badge / 2.0 - 1
    c.fill(circle(bx, by, badge / 2.0 + 2.5), WHITE)
    c.fill(circle(bx, by, badge / 2.0), hex_colour("22C55E"))
    k = badge / 2.0
    tick = polyline([(bx - 0.45 * k, by + 0.02 * k), (bx - 0.12 * k, by + 0.34 * k), (bx + 0.47 * k, by - 0.30 * k)],
                    max(2.0, badge * 0.12))
    c.fill(tick, WHITE)
    return c


# ---- The card, the hero and the scrim of the main window ----

def card_with_shadow():
    """The body's background: a soft two-layer shadow under the white card; the card's top rows carry the hero's
    colours so that the hero drawn over them shows no light fringe at its rounded corners."""
    w, h = CARD_W + 2 * PAD_SIDE, PAD_TOP + CARD_H + PAD_BOTTOM
    c = Canvas(w, h)
    left, top = PAD_SIDE, PAD_TOP
    ambient = rounded_rect(left, top + 3, left + CARD_W, top + CARD_H + 3, CARD_RADIUS)
    key = rounded_rect(left + 2, top + 5, left + CARD_W - 2, top + CARD_H + 5, CARD_RADIUS)

    def shadow_alpha(x, y):
        a = ambient(x, y)
        k = key(x, y)
        soft = 0.20 * math.exp(-(max(a, 0.0) ** 2) / (2 * 5.5 ** 2)) if a > -2 else 0.0
        hard = 0.16 * math.exp(-(max(k, 0.0) ** 2) / (2 * 2.2 ** 2)) if k > -2 else 0.0
        return soft + hard
    c.fill_soft(shadow_alpha, SHADOW)
    card = rounded_rect(left, top, left + CARD_W, top + CARD_H, CARD_RADIUS)
    c.fill(card, lambda x, y: hero_colour(x - left, y - top) if y < top + 3 * CARD_RADIUS else WHITE)
    return c


def hero():
    """The hero gradient over the whole card, with rounded corners; elements show as much of it as their height."""
    c = Canvas(CARD_W, CARD_H)
    shape = rounded_rect(0, 0, CARD_W, CARD_H, CARD_RADIUS)
    c.fill(shape, hero_colour)
    # Faint breeze lines across the lower half.
    for base, amp, phase, alpha in ((300, 14, 0.0, 0.07), (326, 11, 1.7, 0.05), (352, 16, 3.1, 0.045)):
        def band(x, y, base=base, amp=amp, phase=phase):
            wave = base + amp * math.sin(x / 640.0 * 2.2 * math.pi + phase) - 0.02 * x
            return abs(y - wave) - 0.9
        c.fill(intersect(band, shape), (1.0, 1.0, 1.0, alpha), (0, base - amp - 16, CARD_W, base + amp + 4))
    return c


def scrim():
    """The dimming layer under the exit question, in the card's shape."""
    c = Canvas(CARD_W, CARD_H)
    c.fill(rounded_rect(0, 0, CARD_W, CARD_H, CARD_RADIUS), (0.03, 0.06, 0.15, 0.58))
    return c


def popup_card():
    """The progress popup's background: its white card with a small shadow."""
    w, h = POPUP_W + 2 * POPUP_PAD, POPUP_H + 2 * POPUP_PAD
    c = Canvas(w, h)
    shape = rounded_rect(POPUP_PAD, POPUP_PAD + 2, POPUP_PAD + POPUP_W, POPUP_PAD + POPUP_H + 2, POPUP_RADIUS)
    c.fill_soft(lambda x, y: 0.26 * math.exp(-(max(shape(x, y), 0.0) ** 2) / (2 * 4.0 ** 2)), SHADOW)
    c.fill(rounded_rect(POPUP_PAD, POPUP_PAD, POPUP_PAD + POPUP_W, POPUP_PAD + POPUP_H, POPUP_RADIUS), WHITE)
    # A hairline frame keeps the card apart from a white desktop.
    c.fill(subtract(rounded_rect(POPUP_PAD, POPUP_PAD, POPUP_PAD + POPUP_W, POPUP_PAD + POPUP_H, POPUP_RADIUS),
                    rounded_rect(POPUP_PAD + 1, POPUP_PAD + 1, POPUP_PAD + POPUP_W - 1, POPUP_PAD + POPUP_H - 1,
                                 POPUP_RADIUS - 1)), hex_colour("0F172A", 0.10))
    return c


# ---- Glyphs ----

def glyph_minimize(colour):
    c = Canvas(12, 12)
    c.fill(capsule(1.5, 6.5, 10.5, 6.5, 1.3), colour)
    return c


def glyph_close(colour):
    c = Canvas(12, 12)
    c.fill(capsule(1.8, 1.8, 10.2, 10.2, 1.35), colour)
    c.fill(capsule(10.2, 1.8, 1.8, 10.2, 1.35), colour)
    return c


def glyph_chevron(colour, up):
    c = Canvas(10, 10)
    pts = [(1.5, 3.5), (5.0, 7.0), (8.5, 3.5)]
    if up:
        pts = [(x, 10 - y) for x, y in pts]
    c.fill(polyline(pts, 1.4), colour)
    return c


def glyph_folder(colour):
    """An outlined folder for the install-location field."""
    c = Canvas(16, 16)
    outline = polyline([(1.8, 4.2), (1.8, 12.8), (14.2, 12.8), (14.2, 5.8), (7.6, 5.8), (6.2, 4.2), (1.8, 4.2)], 1.25)
    c.fill(outline, colour)
    c.fill(capsule(2.2, 7.6, 13.8, 7.6, 1.0), mix(colour, (0, 0, 0, 0), 0.35))
    return c


def glyph_arrow(colour):
    """A small arrow to the right, for links that lead on."""
    c = Canvas(10, 10)
    c.fill(polyline([(3.5, 1.8), (6.8, 5.0), (3.5, 8.2)], 1.4), colour)
    return c


def spinner(size, colour):
    """A ring with one bright arc: the loading screen's sign of work under way."""
    c = Canvas(size, size)
    r = size / 2.0
    track = ring(r, r, r - 2.2, 2.6)
    c.fill(track, (colour[0], colour[1], colour[2], 0.22))

    def arc(x, y):
        angle = math.atan2(y - r, x - r)
        inside = -math.pi / 2 <= angle <= math.pi * 0.15
        return track(x, y) if inside else 1e9
    c.fill(arc, colour)
    # Round ends for the arc.
    for a in (-math.pi / 2, math.pi * 0.15):
        c.fill(circle(r + (r - 2.2) * math.cos(a), r + (r - 2.2) * math.sin(a), 1.3), colour)
    return c
