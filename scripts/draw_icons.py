#!/usr/bin/env python3
"""Draw Quirepane's icon images.

Run from anywhere:  python3 scripts/draw_icons.py

The images are committed to the repository, so this generator is fully
deterministic: no timestamps or other metadata go into the files, and the
same input always gives byte-identical output.

Glyphs are described as signed-distance shapes (negative inside, positive
outside, distance in pixels).  Each pixel's coverage is measured with 4x4
supersampling, which gives smooth anti-aliased edges.  Only the standard
library is used: PNG files are assembled with zlib + struct, the SVG is
written as text.
"""

import math
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WIDGET_ICONS = ROOT / "platform" / "widgets" / "icons"
VIEWER_RESOURCES = ROOT / "viewer" / "resources"

WHITE = (255, 255, 255)
DARK = (0x2B, 0x2B, 0x2B)      # toolbar grey
ORANGE = (0xFD, 0x78, 0x00)    # accent

SUPERSAMPLE = 4
_SUB_OFFSETS = [(i + 0.5) / SUPERSAMPLE for i in range(SUPERSAMPLE)]
# A sample lies at most half a pixel diagonal away from the pixel centre.
_PIXEL_REACH = 0.71
_TILE = 8
_TILE_REACH = _TILE * 0.71 + 0.01


# ---------------------------------------------------------------------------
# Shapes: each is a function (x, y) -> signed distance in pixels.
# All of them (and the combinators) never overestimate the true distance,
# which lets the rasteriser skip sampling far from edges.
# ---------------------------------------------------------------------------

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    """Circle outline of radius r (to the middle of the stroke)."""
    half = width / 2
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - half


def rounded_rect(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def shape(x, y):
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return shape


def segment(ax, ay, bx, by, width):
    """Straight stroke with round caps."""
    half = width / 2
    ex, ey = bx - ax, by - ay
    length2 = ex * ex + ey * ey

    def shape(x, y):
        wx, wy = x - ax, y - ay
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, (wx * ex + wy * ey) / length2))
        return math.hypot(wx - ex * t, wy - ey * t) - half
    return shape


def polyline(points, width):
    """Connected strokes with round caps and joins."""
    return union(*(segment(*points[i], *points[i + 1], width)
                   for i in range(len(points) - 1)))


def polygon(points, radius=0.0):
    """Filled polygon; radius > 0 rounds it by growing it outwards."""
    pts = list(points)
    n = len(pts)

    def shape(x, y):
        vx, vy = pts[0]
        best = (x - vx) ** 2 + (y - vy) ** 2
        sign = 1.0
        j = n - 1
        for i in range(n):
            xi, yi = pts[i]
            xj, yj = pts[j]
            ex, ey = xj - xi, yj - yi
            wx, wy = x - xi, y - yi
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            dx, dy = wx - ex * t, wy - ey * t
            best = min(best, dx * dx + dy * dy)
            c1 = y >= yi
            c2 = y < yj
            c3 = ex * wy > ey * wx
            if (c1 and c2 and c3) or not (c1 or c2 or c3):
                sign = -sign
            j = i
        return sign * math.sqrt(best) - radius
    return shape


def outline(shape, width):
    """Stroke centred on the edge of a filled shape."""
    half = width / 2
    return lambda x, y: abs(shape(x, y)) - half


def arc(cx, cy, r, width, gap_degrees):
    """Circle outline with round caps, open by gap_degrees at the top."""
    half = width / 2
    half_gap = math.radians(gap_degrees / 2)
    sin_g, cos_g = math.sin(half_gap), math.cos(half_gap)
    # Stroke ends, either side of the gap.
    end_x, end_y = r * sin_g, -r * cos_g

    def shape(x, y):
        px, py = abs(x - cx), y - cy
        # Inside the gap wedge the nearest stroke point is an end cap.
        if px * cos_g < -py * sin_g:
            return math.hypot(px - end_x, py - end_y) - half
        return abs(math.hypot(px, py) - r) - half
    return shape


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, *cutters):
    return lambda x, y: max(shape(x, y), *(-c(x, y) for c in cutters))


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def grow(shape, amount):
    """Offset a shape's edge outwards (negative amount shrinks it)."""
    return lambda x, y: shape(x, y) - amount


# Quarter turns clockwise on screen (y points down): (cos, sin) pairs.
_QUARTER_TURNS = [(1, 0), (0, 1), (-1, 0), (0, -1)]


def turn_points(points, quarter_turns, cx, cy):
    """Rotate points about (cx, cy) by whole quarter turns, exactly."""
    c, s = _QUARTER_TURNS[quarter_turns % 4]
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c)
            for x, y in points]


# ---------------------------------------------------------------------------
# Raster canvas (premultiplied floating-point RGBA) and PNG output
# ---------------------------------------------------------------------------

class Canvas:
    def __init__(self, width, height, background=None):
        self.width = width
        self.height = height
        if background is None:
            pixel = [0.0, 0.0, 0.0, 0.0]
        else:
            pixel = [float(background[0]), float(background[1]), float(background[2]), 1.0]
        self.pixels = [list(pixel) for _ in range(width * height)]

    def _coverages(self, shape):
        """Yield (index, coverage) for every pixel the shape touches."""
        w, h = self.width, self.height
        samples = SUPERSAMPLE * SUPERSAMPLE
        for ty in range(0, h, _TILE):
            for tx in range(0, w, _TILE):
                tile_w = min(_TILE, w - tx)
                tile_h = min(_TILE, h - ty)
                d = shape(tx + tile_w / 2, ty + tile_h / 2)
                if d > _TILE_REACH:
                    continue
                full_tile = d < -_TILE_REACH
                for py in range(ty, ty + tile_h):
                    for px in range(tx, tx + tile_w):
                        if full_tile:
                            yield py * w + px, 1.0
                            continue
                        d = shape(px + 0.5, py + 0.5)
                        if d > _PIXEL_REACH:
                            continue
                        if d < -_PIXEL_REACH:
                            yield py * w + px, 1.0
                            continue
                        inside = 0
                        for oy in _SUB_OFFSETS:
                            for ox in _SUB_OFFSETS:
                                if shape(px + ox, py + oy) <= 0.0:
                                    inside += 1
                        if inside:
                            yield py * w + px, inside / samples

    def paint(self, shape, color, opacity=1.0):
        r, g, b = color
        for index, cover in self._coverages(shape):
            a = cover * opacity
            p = self.pixels[index]
            keep = 1.0 - a
            p[0] = r * a + p[0] * keep
            p[1] = g * a + p[1] * keep
            p[2] = b * a + p[2] * keep
            p[3] = a + p[3] * keep

    def erase(self, shape):
        """Make the shape's area transparent again (for knock-out gaps)."""
        for index, cover in self._coverages(shape):
            keep = 1.0 - cover
            self.pixels[index] = [v * keep for v in self.pixels[index]]

    def _rows(self, alpha):
        w = self.width
        for y in range(self.height):
            row = bytearray([0])  # filter type: none
            for p in self.pixels[y * w:(y + 1) * w]:
                a = p[3]
                if alpha:
                    a8 = _to_byte(a * 255.0)
                    if a8 == 0:
                        row += b"\0\0\0\0"
                    else:
                        row += bytes((_to_byte(p[0] / a), _to_byte(p[1] / a),
                                      _to_byte(p[2] / a), a8))
                else:
                    # Opaque canvases were filled with a background first.
                    row += bytes((_to_byte(p[0]), _to_byte(p[1]), _to_byte(p[2])))
            yield bytes(row)

    def save_png(self, path, alpha=True):
        color_type = 6 if alpha else 2  # RGBA or RGB, 8 bits per channel
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, color_type, 0, 0, 0)
        data = zlib.compress(b"".join(self._rows(alpha)), 9)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"\x89PNG\r\n\x1a\n"
                         + _chunk(b"IHDR", header)
                         + _chunk(b"IDAT", data)
                         + _chunk(b"IEND", b""))


def _to_byte(value):
    return max(0, min(255, int(value + 0.5)))


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


# ---------------------------------------------------------------------------
# Widget icons (white glyphs on transparent background)
# ---------------------------------------------------------------------------

def draw_edit_arrow(quarter_turns):
    """Solid triangle for the orange scroll-bar buttons; 0 points up."""
    size = 35
    c = size / 2
    up = [(c, 12.3), (c + 7.5, 21.8), (c - 7.5, 21.8)]
    canvas = Canvas(size, size)
    canvas.paint(polygon(turn_points(up, quarter_turns, c, c), radius=1.2), WHITE)
    return canvas


def draw_nav_arrow(pointing_left):
    width, height = 37, 57
    cx, cy = width / 2, height / 2
    reach_x, reach_y = 4.75, 13.0
    tip, back = (cx - reach_x, cx + reach_x) if pointing_left else (cx + reach_x, cx - reach_x)
    canvas = Canvas(width, height)
    canvas.paint(polyline([(back, cy - reach_y), (tip, cy), (back, cy + reach_y)], 5.0), WHITE)
    return canvas


def magnifier(cx, cy, r, ring_width, handle_end, handle_width):
    """Lens ring plus a handle running down-right to handle_end."""
    start = cx + (r + ring_width / 2) * math.sqrt(0.5) - 0.5
    return union(ring(cx, cy, r, ring_width),
                 segment(start, start + cy - cx, handle_end, handle_end + cy - cx, handle_width))


def draw_search():
    canvas = Canvas(35, 35)
    canvas.paint(magnifier(14.5, 14.5, 8.0, 3.0, 28.0, 4.2), WHITE)
    return canvas


def draw_zoom(sign):
    cx = cy = 19.5
    canvas = Canvas(48, 48)
    glyph = magnifier(cx, cy, 12.0, 3.0, 39.0, 5.5)
    bar = 5.5
    glyph = union(glyph, segment(cx - bar, cy, cx + bar, cy, 3.0))
    if sign == "+":
        glyph = union(glyph, segment(cx, cy - bar, cx, cy + bar, 3.0))
    canvas.paint(glyph, WHITE)
    return canvas


def draw_zoom_fit():
    canvas = Canvas(48, 48)
    # Page with a folded top-right corner.
    x0, y0, x1, y1, fold = 17.0, 13.0, 31.0, 35.0, 5.0
    page = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    glyph = union(outline(page, 2.0),
                  polyline([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], 2.0))
    # Corner brackets framing the page.
    lo, hi, arm = 6.5, 41.5, 8.0
    for (x, y, dx, dy) in ((lo, lo, 1, 1), (hi, lo, -1, 1), (lo, hi, 1, -1), (hi, hi, -1, -1)):
        glyph = union(glyph, polyline([(x, y + dy * arm), (x, y), (x + dx * arm, y)], 3.0))
    canvas.paint(glyph, WHITE)
    return canvas


def draw_close():
    c = 24.0
    arm = 6.5
    canvas = Canvas(48, 48)
    canvas.paint(union(ring(c, c, 20.0, 2.0),
                       segment(c - arm, c - arm, c + arm, c + arm, 3.0),
                       segment(c - arm, c + arm, c + arm, c - arm, 3.0)), WHITE)
    return canvas


# ---------------------------------------------------------------------------
# Viewer images (dark grey glyphs with orange accents, for light menus)
# ---------------------------------------------------------------------------

def draw_load():
    canvas = Canvas(40, 40)
    # Back of the folder with its tab, and the opened front flap.
    back = union(rounded_rect(3.0, 12.0, 31.0, 35.0, 2.5),
                 rounded_rect(3.0, 9.0, 15.0, 15.0, 2.0))
    front = polygon([(9.5, 20.0), (36.5, 20.0), (31.0, 34.0), (4.0, 34.0)], radius=1.0)
    canvas.paint(back, DARK)
    canvas.erase(grow(front, 1.6))
    canvas.paint(front, DARK)
    # Arrow rising out of the folder.
    ax = 22.0
    arrow = union(polygon([(ax, 3.0), (ax + 6.5, 10.5), (ax - 6.5, 10.5)], radius=0.8),
                  rounded_rect(ax - 2.0, 9.0, ax + 2.0, 28.0, 1.0))
    canvas.erase(grow(arrow, 1.6))
    canvas.paint(arrow, ORANGE)
    return canvas


def draw_save():
    canvas = Canvas(40, 40)
    body = polygon([(6.0, 6.0), (28.5, 6.0), (34.0, 11.5), (34.0, 34.0), (6.0, 34.0)], radius=2.0)
    canvas.paint(body, DARK)
    # Shutter window with its slot, and the orange label.
    canvas.erase(rounded_rect(12.0, 7.0, 27.0, 15.0, 1.0))
    canvas.paint(rounded_rect(22.0, 8.5, 25.0, 13.5, 0.6), DARK)
    canvas.paint(rounded_rect(10.0, 19.0, 30.0, 32.0, 1.5), ORANGE)
    # Down arrow on the label: the document going onto the disk.
    cx = 20.0
    arrow = union(rounded_rect(cx - 1.5, 20.5, cx + 1.5, 26.5, 0.8),
                  polygon([(cx - 4.5, 25.5), (cx + 4.5, 25.5), (cx, 30.0)], radius=0.6))
    canvas.paint(arrow, WHITE)
    return canvas


def draw_close_program():
    size = 256
    c = size / 2
    canvas = Canvas(size, size)
    canvas.paint(arc(c, c + 8.0, 84.0, 28.0, 80.0), DARK)
    canvas.paint(segment(c, 26.0, c, 120.0, 28.0), ORANGE)
    return canvas


def draw_file_menu(background):
    width, height = 63, 57
    # Vertical centre rounded to whole pixels so the bar edges stay crisp.
    cx, cy = width / 2, height // 2
    canvas = Canvas(width, height, background)
    half_w, half_h, gap = 13.0, 2.0, 8.0
    for dy in (-gap, 0.0, gap):
        canvas.paint(rounded_rect(cx - half_w, cy + dy - half_h,
                                  cx + half_w, cy + dy + half_h, half_h), WHITE)
    return canvas


PRINT_SVG = """\
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="28" height="28" viewBox="0 0 28 28">
  <!-- Sheet in the input tray -->
  <rect x="8.5" y="3.5" width="11" height="8" rx="1" fill="#ffffff" stroke="#2b2b2b" stroke-width="1"/>
  <!-- Printer body and status light -->
  <rect x="2.5" y="9" width="23" height="11" rx="2.5" fill="#2b2b2b"/>
  <circle cx="21" cy="12.5" r="1.25" fill="#fd7800"/>
  <!-- Label strip coming out of the slot -->
  <rect x="7" y="15" width="14" height="2" fill="#141414"/>
  <rect x="8" y="16" width="12" height="10" rx="1" fill="#fd7800"/>
  <line x1="10.5" y1="21.5" x2="17.5" y2="21.5" stroke="#ffffff" stroke-width="1" stroke-linecap="round"/>
  <line x1="10.5" y1="23.5" x2="15.5" y2="23.5" stroke="#ffffff" stroke-width="1" stroke-linecap="round"/>
</svg>
"""


def qrc(sections):
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">']
    for prefix, files in sections:
        lines.append(f'<qresource prefix="{prefix}">')
        for alias, path in files:
            lines.append(f'    <file alias="{alias}">{path}</file>')
        lines.append("</qresource>")
    lines.append("</RCC>")
    return "\n".join(lines) + "\n"


def main():
    module = WIDGET_ICONS / "module"
    navigation = WIDGET_ICONS / "navigation"
    arrows = [("up", 0), ("right", 1), ("down", 2), ("left", 3)]
    for name, turns in arrows:
        draw_edit_arrow(turns).save_png(module / f"edit-arrow-{name}.png")

    nav_images = {
        "left-nav-arrow.png": draw_nav_arrow(True),
        "right-nav-arrow.png": draw_nav_arrow(False),
        "search-icon.png": draw_search(),
        "zoom-in.png": draw_zoom("+"),
        "zoom-out.png": draw_zoom("-"),
        "zoom-fit.png": draw_zoom_fit(),
        "close.png": draw_close(),
    }
    for name, canvas in nav_images.items():
        canvas.save_png(navigation / name)

    module_names = [f"edit-arrow-{d}.png" for d in ("up", "down", "left", "right")]
    (WIDGET_ICONS / "module_resource_icons.qrc").write_text(qrc([
        ("/module_icons", [(f"ModuleIcons/{n}", f"module/{n}") for n in module_names]),
        ("/Navigation", [(f"NavigationIcons/{n}", f"navigation/{n}") for n in nav_images]),
    ]), encoding="utf-8", newline="\n")

    icons = VIEWER_RESOURCES / "icons"
    icons.mkdir(parents=True, exist_ok=True)
    (icons / "print.svg").write_text(PRINT_SVG, encoding="utf-8", newline="\n")
    draw_load().save_png(icons / "load.png")
    draw_save().save_png(icons / "save.png")
    draw_close_program().save_png(icons / "close-program.png")
    draw_file_menu(DARK).save_png(icons / "file_menu1.png", alpha=False)
    draw_file_menu(ORANGE).save_png(icons / "file_menu_pressed1.png", alpha=False)

    viewer_names = ["print.svg", "load.png", "file_menu1.png", "save.png",
                    "close-program.png", "file_menu_pressed1.png"]
    (VIEWER_RESOURCES / "resources.qrc").write_text(qrc([
        ("/icons", [(n, f"icons/{n}") for n in viewer_names]),
    ]), encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
