#!/usr/bin/python3
"""Renders a cell dump of tools/screenshot_capture as a PNG picture.

Each cell is painted as a VGA text screen shows it: the 16 palette colours in
their VGA shades, letters in DejaVu Sans Mono, and the frame and line glyphs
drawn as strokes that meet their neighbours, as a terminal draws them.

    /usr/bin/python3 tools/render_screen.py IN.cells OUT.png
"""
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_SIZE = 18
MARGIN = 8

# Palette indices as the emulator reports them (ANSI order: 1 is red, 4 blue).
VGA = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
DEFAULT_FG, DEFAULT_BG = 7, 0

# Line glyphs: the weight of the stroke towards (up, down, left, right),
# 1 for a single line, 2 for a double one.
LINES = {
    "─": (0, 0, 1, 1), "│": (1, 1, 0, 0), "┌": (0, 1, 0, 1), "┐": (0, 1, 1, 0),
    "└": (1, 0, 0, 1), "┘": (1, 0, 1, 0), "├": (1, 1, 0, 1), "┤": (1, 1, 1, 0),
    "┬": (0, 1, 1, 1), "┴": (1, 0, 1, 1), "┼": (1, 1, 1, 1),
    "═": (0, 0, 2, 2), "║": (2, 2, 0, 0), "╔": (0, 2, 0, 2), "╗": (0, 2, 2, 0),
    "╚": (2, 0, 0, 2), "╝": (2, 0, 2, 0), "╤": (0, 1, 2, 2), "╧": (1, 0, 2, 2),
    "╪": (1, 1, 2, 2), "╟": (2, 2, 0, 1), "╢": (2, 2, 1, 0), "╠": (2, 2, 0, 2), "╣": (2, 2, 2, 0),
}


def colour(index, default):
    if 0 <= index < len(VGA):
        return VGA[index]
    if index >= 16:  # outside the 16 colours the program uses: a plain grey
        return VGA[7]
    return VGA[default]


def read_dump(path):
    with open(path, encoding="ascii") as f:
        head = f.readline().split()
        cursor = f.readline().split()
        if head[0] != "cells" or cursor[0] != "cursor":
            raise ValueError(f"{path}: not a cell dump")
        rows, cols = int(head[1]), int(head[2])
        cells = {}
        for line in f:
            r, c, glyph, fg, bg, bold, reverse = (int(v) for v in line.split())
            cells[(r, c)] = (chr(glyph), fg, bg, bool(bold), bool(reverse))
    return rows, cols, (int(cursor[1]), int(cursor[2]), cursor[3] == "1"), cells


def draw_lines(draw, x, y, w, h, weights, ink):
    """Strokes from the cell's middle to its edges; double lines as two strokes."""
    up, down, left, right = weights
    t = max(1, h // 20)  # stroke width
    g = max(2, w // 4)  # half the distance between the two strokes of a double line
    cx, cy = x + w // 2, y + h // 2
    x1, y1 = x + w - 1, y + h - 1

    def hline(yy, xa, xb):
        draw.rectangle([min(xa, xb), yy, max(xa, xb), yy + t - 1], fill=ink)

    def vline(xx, ya, yb):
        draw.rectangle([xx, min(ya, yb), xx + t - 1, max(ya, yb)], fill=ink)

    horizontal_double = left == 2 or right == 2
    vertical_double = up == 2 or down == 2
    if horizontal_double and vertical_double:  # double corners and tees
        h_dir = 1 if right else -1
        v_dir = 1 if down else -1
        through_v = up and down
        # The stroke on the outer side of the corner runs past the middle.
        outer_y, inner_y = cy - v_dir * g, cy + v_dir * g
        outer_x, inner_x = cx - h_dir * g, cx + h_dir * g
        edge_x = x1 if h_dir > 0 else x
        if through_v:
            vline(outer_x, y, y1)
            hline(cy - g, inner_x, edge_x)
            hline(cy + g, inner_x, edge_x)
            vline(inner_x, y, cy - g)
            vline(inner_x, cy + g, y1)
        else:
            edge_y = y1 if v_dir > 0 else y
            hline(outer_y, outer_x, edge_x)
            vline(outer_x, outer_y, edge_y)
            hline(inner_y, inner_x, edge_x)
            vline(inner_x, inner_y, edge_y)
        return
    if horizontal_double:
        ends = (x if left else cx, x1 if right else cx)
        hline(cy - g, *ends)
        hline(cy + g, *ends)
        if up:
            vline(cx, y, cy - g)
        if down:
            vline(cx, cy + g, y1)
        return
    if vertical_double:
        ends = (y if up else cy, y1 if down else cy)
        vline(cx - g, *ends)
        vline(cx + g, *ends)
        if left:
            hline(cy, x, cx - g)
        if right:
            hline(cy, cx + g, x1)
        return
    if left or right:
        hline(cy, x if left else cx, x1 if right else cx)
    if up or down:
        vline(cx, y if up else cy, y1 if down else cy)


def render(dump_path, png_path):
    rows, cols, (cur_r, cur_c, cur_visible), cells = read_dump(dump_path)
    font = ImageFont.truetype(FONT, FONT_SIZE)
    ascent, descent = font.getmetrics()
    w, h = round(font.getlength("M")), ascent + descent
    image = Image.new("RGB", (cols * w + 2 * MARGIN, rows * h + 2 * MARGIN), VGA[0])
    draw = ImageDraw.Draw(image)
    for (r, c), (glyph, fg, bg, bold, reverse) in cells.items():
        ink, paper = colour(fg, DEFAULT_FG), colour(bg, DEFAULT_BG)
        if bold and 0 <= fg < 8:
            ink = VGA[fg + 8]
        if reverse:
            ink, paper = paper, ink
        x, y = MARGIN + c * w, MARGIN + r * h
        draw.rectangle([x, y, x + w - 1, y + h - 1], fill=paper)
        if glyph in LINES:
            draw_lines(draw, x, y, w, h, LINES[glyph], ink)
        elif glyph != " ":
            draw.text((x, y + ascent), glyph, font=font, fill=ink, anchor="ls")
    if cur_visible and (cur_r, cur_c) in cells:
        glyph, fg, bg, bold, reverse = cells[(cur_r, cur_c)]
        ink = colour(bg if reverse else fg, DEFAULT_FG)
        x, y = MARGIN + cur_c * w, MARGIN + cur_r * h
        draw.rectangle([x, y + h - max(2, h // 8), x + w - 1, y + h - 1], fill=ink)  # an underline cursor
    image.save(png_path, optimize=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: render_screen.py IN.cells OUT.png")
    render(sys.argv[1], sys.argv[2])
