#!/usr/bin/python3
"""Draws the player's built-in images and writes them as XPM files beside
this script: seven-segment LED digits, LED labels and state icons, button
and tree icons, and the About logo. Run it after changing a drawing; the
.xpm files it writes are what the program compiles in.

Usage: /usr/bin/python3 frontend/images/draw_images.py
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def write_xpm(name, rows, colours):
    """rows: equal-length strings of palette keys; colours: key -> XPM colour."""
    lines = ['"%d %d %d 1",' % (len(rows[0]), len(rows), len(colours))]
    lines += ['"%s c %s",' % (key, colour) for key, colour in colours.items()]
    lines += ['"%s",' % row for row in rows]
    lines[-1] = lines[-1].rstrip(",")
    with open(os.path.join(HERE, name + ".xpm"), "w") as out:
        out.write("/* XPM */\nstatic const char* %s_xpm[] = {\n%s\n};\n" % (name, "\n".join(lines)))


def from_mask(mask, on="#", off=" "):
    return ["".join(on if v else off for v in row) for row in mask]


# --- Seven-segment digits ---------------------------------------------------

SEGMENTS = {0: "abcdef", 1: "bc", 2: "abdeg", 3: "abcdg", 4: "bcfg",
            5: "acdfg", 6: "acdefg", 7: "abc", 8: "abcdefg", 9: "abcdfg"}


def seven_segment(width, height, left, top, right, bottom, half, gap):
    """Per segment letter a mask: bars of half-thickness `half` with pointed
    ends, laid on the box (left, top)-(right, bottom), `gap` apart at joints."""
    ys, xs = np.mgrid[0:height, 0:width] + 0.5
    mid = (top + bottom) / 2

    def horizontal(cy):
        x1, x2 = left + half + gap, right - half - gap
        return np.abs(ys - cy) + np.maximum(0, np.maximum(x1 - xs, xs - x2)) < half

    def vertical(cx, y1, y2):
        return np.abs(xs - cx) + np.maximum(0, np.maximum(y1 - ys, ys - y2)) < half

    upper = (top + half + gap, mid - gap)
    lower = (mid + gap, bottom - half - gap)
    verticals = {"f": vertical(left + half, *upper), "b": vertical(right - half, *upper),
                 "e": vertical(left + half, *lower), "c": vertical(right - half, *lower)}
    # A dark line between segments: bars give up the cells next to a vertical.
    near = np.logical_or.reduce(list(verticals.values()))
    near = near | np.roll(near, 1, 0) | np.roll(near, -1, 0) | np.roll(near, 1, 1) | np.roll(near, -1, 1)
    bars = {"a": horizontal(top + half), "g": horizontal(mid), "d": horizontal(bottom - half)}
    return {**{k: v & ~near for k, v in bars.items()}, **verticals}


def led_digits(prefix, segments):
    colours = {" ": "black", ".": "red", "+": "#500000"}
    for digit, lit in SEGMENTS.items():
        shape = next(iter(segments.values())).shape
        rows = [[" "] * shape[1] for _ in range(shape[0])]
        for name, mask in segments.items():
            for y, x in zip(*np.nonzero(mask)):
                rows[y][x] = "." if name in lit else "+"
        write_xpm("%s_%d" % (prefix, digit), ["".join(r) for r in rows], colours)


def led_colon(name, width, height, dots):
    """dots: (x0, y0, size) squares with their corners cut when size > 3."""
    mask = np.zeros((height, width), bool)
    for x0, y0, size in dots:
        mask[y0:y0 + size, x0:x0 + size] = True
        if size > 3:
            for cx, cy in ((x0, y0), (x0 + size - 1, y0), (x0, y0 + size - 1), (x0 + size - 1, y0 + size - 1)):
                mask[cy, cx] = False
    write_xpm(name, from_mask(mask, "."), {" ": "black", ".": "red"})


# --- Small LED glyphs (rows of '#', 9 high unless said) ---------------------

SMALL_DIGIT_SEGMENTS = {"a": [(x, 0) for x in (1, 2, 3)], "g": [(x, 4) for x in (1, 2, 3)],
                        "d": [(x, 8) for x in (1, 2, 3)], "f": [(0, y) for y in (1, 2, 3)],
                        "b": [(4, y) for y in (1, 2, 3)], "e": [(0, y) for y in (5, 6, 7)],
                        "c": [(4, y) for y in (5, 6, 7)]}

GLYPHS = {
    "k": ["#...", "#...", "#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"],
    "H": ["#...#", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "#...#"],
    "z": ["....", "....", "....", "....", "####", "..#.", ".#..", "#...", "####"],
    "b": ["#...", "#...", "#...", "#...", "###.", "#..#", "#..#", "#..#", "###."],
    "p": ["....", "....", "....", "....", "###.", "#..#", "#..#", "#..#", "###.", "#...", "#..."],
    "s": ["....", "....", "....", "....", ".###", "#...", ".##.", "...#", "###."],
    "M": ["#.....#", "##...##", "#.#.#.#", "#..#..#", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "N": ["#...#", "##..#", "##..#", "#.#.#", "#.#.#", "#.#.#", "#..##", "#..##", "#...#"],
    "S": [".###.", "#...#", "#....", "#....", ".###.", "....#", "....#", "#...#", ".###."],
    "T": ["#####"] + ["..#.."] * 8,
    "E": ["#####", "#....", "#....", "#....", "####.", "#....", "#....", "#....", "#####"],
    "R": ["####.", "#...#", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#", "#...#"],
}


def word(text, height, key="#", spacing=1):
    """The glyphs of `text` side by side, `spacing` columns apart, `key` for ink."""
    rows = [""] * height
    for i, ch in enumerate(text):
        glyph = GLYPHS[ch] + ["." * len(GLYPHS[ch][0])] * (height - len(GLYPHS[ch]))
        for y in range(height):
            rows[y] += ("." * spacing if i else "") + glyph[y]
    return [r.replace("#", key) for r in rows]


def led_labels():
    colours = {" ": "Black", ".": "Red", "+": "#800000"}
    for digit, lit in SEGMENTS.items():
        rows = [[" "] * 5 for _ in range(9)]
        for name in lit:
            for x, y in SMALL_DIGIT_SEGMENTS[name]:
                rows[y][x] = "."
        write_xpm("small_digit_%d" % digit, ["".join(r) for r in rows], colours)
    blank = lambda rows: [r.replace(".", " ") for r in rows]
    write_xpm("khz_label", blank(word("kHz", 9, "@")), {" ": "Black", "@": "Red"})
    write_xpm("kbps_label", blank(word("kbps", 11, "@")), {" ": "Black", "@": "Red"})
    gap = " " * 13
    mono, stereo = word("MONO", 9), word("STEREO", 9)
    for name, mono_key, stereo_key in (("stereo_label", "+", "@"), ("mono_label", "@", "+")):
        rows = [blank([m.replace("#", mono_key)])[0] + gap + blank([s.replace("#", stereo_key)])[0]
                for m, s in zip(mono, stereo)]
        write_xpm(name, rows, {" ": "Black", "@": "Red", "+": "#800000"})


def triangle(top, height, left, pointing_right=True):
    """Cells of a filled triangle `height` rows tall (odd) with its base at `left`."""
    cells = []
    for r in range(height):
        extent = min(r, height - 1 - r) + 1
        for i in range(extent):
            cells.append((top + r, left + i if pointing_right else left - i))
    return cells


def state_icons():
    play = triangle(1, 11, 2)
    pause = [(y, x) for y in range(15, 26) for x in (1, 2, 3, 6, 7, 8)]
    colours = {" ": "Black", ".": "Red", "+": "#800000"}
    for index, (play_lit, pause_lit) in enumerate(((False, True), (True, False), (None, None), (False, False))):
        rows = [[" "] * 10 for _ in range(27)]
        for cells, lit in ((play, play_lit), (pause, pause_lit)):
            for y, x in cells:
                on = (x + y) % 2 == 0 if lit is None else lit
                rows[y][x] = "." if on else "+"
        write_xpm("state_%d" % index, ["".join(r) for r in rows], colours)


# --- Buttons and tree icons -------------------------------------------------

def icon(name, size, cells, background, ink):
    rows = [["."] * size for _ in range(size)]
    for y, x in cells:
        rows[y][x] = "#"
    write_xpm(name, ["".join(r) for r in rows], {".": background, "#": ink})


def bar(x, top, bottom, width=1):
    return [(y, x + i) for y in range(top, bottom + 1) for i in range(width)]


def buttons():
    grey, black = "#c0c0c0", "black"
    icon("play", 13, triangle(1, 11, 4), grey, black)
    icon("pause", 13, bar(3, 2, 10, 3) + bar(7, 2, 10, 3), grey, black)
    icon("stop", 13, [(y, x) for y in range(3, 10) for x in range(3, 10)], grey, black)
    icon("start", 13, bar(2, 2, 10, 2) + triangle(2, 9, 9, False), grey, black)
    arrows = [(6, x) for x in range(0, 3)] + triangle(3, 7, 2)
    arrows += [(6, x) for x in range(10, 13)] + triangle(3, 7, 10, False)
    icon("balance_center", 13, arrows + bar(6, 1, 11), grey, black)
    grey, black = "#C71BC30BC71B", "#000000000000"
    icon("prev", 13, bar(1, 2, 10) + triangle(2, 9, 6, False) + triangle(2, 9, 11, False), grey, black)
    icon("next", 13, triangle(2, 9, 1) + triangle(2, 9, 6) + bar(11, 2, 10), grey, black)
    icon("tree_current", 16, triangle(3, 11, 5), "White", "Black")
    check = [(8, 3), (9, 4), (10, 5), (11, 6), (10, 7), (9, 8), (8, 9), (7, 10), (6, 11), (5, 12), (4, 13)]
    icon("tree_played", 16, check + [(y + 1, x) for y, x in check], "White", "Black")


# --- About logo: "Ostrel" in glowing red on a dark plaque, a wave below -----

def logo(width=276, height=112, colours=60, scale=4):
    ys, xs = (np.mgrid[0:height * scale, 0:width * scale] + 0.5) / scale
    half = 4.0  # half the stroke width

    def ellipse(cx, cy, rx, ry):
        dx, dy = xs - cx, ys - cy
        radius = np.hypot(dx, dy) + 1e-9
        norm = np.hypot(dx / rx, dy / ry) + 1e-9
        return np.abs(radius - radius / norm), np.arctan2(dy / ry, dx / rx)

    def arc(cx, cy, rx, ry, a0, a1):
        """Distance to the elliptic arc from angle a0 clockwise to a1 (degrees, y down)."""
        dist, angle = ellipse(cx, cy, rx, ry)
        a0, a1 = np.radians(a0), np.radians(a1)
        inside = np.mod(angle - a0, 2 * np.pi) <= np.mod(a1 - a0, 2 * np.pi)
        ends = [np.hypot(xs - (cx + rx * np.cos(a)), ys - (cy + ry * np.sin(a))) for a in (a0, a1)]
        return np.where(inside, dist, np.minimum(*ends))

    def segment(x0, y0, x1, y1):
        px, py, dx, dy = xs - x0, ys - y0, x1 - x0, y1 - y0
        t = np.clip((px * dx + py * dy) / (dx * dx + dy * dy), 0, 1)
        return np.hypot(px - t * dx, py - t * dy)

    # Outer edges of the letters: ascender top, x-height top, baseline; the
    # strokes below run along their centre lines.
    top, xtop, base = 14.0, 30.0, 70.0
    mid = (xtop + base) / 2
    bowl = (mid - xtop - half) / 2  # vertical radius of each bowl of the s
    strokes = [
        ellipse(53.5, (top + base) / 2, 21, (base - top) / 2 - half)[0],                   # O
        arc(104, xtop + half + bowl, 10, bowl, 90, 330),                                      # s
        arc(104, base - half - bowl, 10, bowl, 270, 150),
        segment(136, top + 8, 136, base - half - 9), arc(145, base - half - 9, 9, 9, 90, 180),  # t
        segment(129, xtop + half, 146, xtop + half),
        segment(164, xtop + half, 164, base - half), arc(178, xtop + half + 12.5, 14, 12.5, 180, 290),  # r
        arc(210, mid, 16, mid - xtop - half, 40, 360), segment(194, mid, 226, mid),          # e
        segment(243, top + half, 243, base - half),                                            # l
    ]
    distance = np.minimum.reduce(strokes)
    text = np.clip(half + 0.5 - distance * 1, 0, 1)
    glow = np.exp(-np.maximum(distance - half, 0) / 5.0) * 0.35
    wave_y = 90 + 8 * np.sin((xs - 28) / 221 * np.pi * 9) * np.sin(np.clip((xs - 28) / 221, 0, 1) * np.pi)
    wave = np.clip(1.2 - np.abs(ys - wave_y), 0, 1) * ((xs > 28) & (xs < 249))

    # Plaque with rounded corners on the window's grey.
    corner = 12
    qx = np.clip(xs, corner, width - corner) - xs
    qy = np.clip(ys, corner, height - corner) - ys
    plaque = np.clip(corner + 0.5 - np.hypot(qx, qy), 0, 1)
    shade = 0.26 - 0.14 * ys / height
    rgb = np.stack([shade] * 3, -1)
    edge = np.clip(corner - 0.5 - np.hypot(qx, qy), 0, 1)
    rgb = rgb * edge[..., None] + 0.45 * (1 - edge[..., None])  # a lighter rim
    rgb = rgb * (1 - wave[..., None]) + 0.55 * wave[..., None]
    red = np.stack([1.0 - 0.35 * (ys - top) / (base - top), 0.18 - 0.18 * (ys - top) / (base - top),
                    0.14 - 0.14 * (ys - top) / (base - top)], -1)
    rgb = rgb + glow[..., None] * (np.array([0.9, 0.05, 0.03]) - rgb) * (1 - text[..., None])
    rgb = rgb * (1 - text[..., None]) + red * text[..., None]
    window = 190 / 255
    rgb = rgb * plaque[..., None] + window * (1 - plaque[..., None])
    rgb = rgb.reshape(height, scale, width, scale, 3).mean(axis=(1, 3))

    # Quantise to exactly `colours` colours: k-means over the distinct colours,
    # an empty cluster taking over the colour served worst.
    pixels = np.round(np.clip(rgb, 0, 1) * 255).reshape(-1, 3)
    distinct, inverse, counts = np.unique(pixels, axis=0, return_inverse=True, return_counts=True)
    centres = distinct[np.linspace(0, len(distinct) - 1, colours).astype(int)].astype(float)
    for _ in range(40):
        errors = ((distinct[:, None, :] - centres[None]) ** 2).sum(-1)
        nearest = np.argmin(errors, axis=1)
        for k in range(colours):
            members = nearest == k
            if np.any(members):
                centres[k] = np.average(distinct[members], axis=0, weights=counts[members])
            else:
                centres[k] = distinct[np.argmax(errors[np.arange(len(distinct)), nearest])]
                nearest[np.argmax(errors[np.arange(len(distinct)), nearest])] = k
    centres = np.round(centres).astype(int)
    nearest = np.argmin(((distinct[:, None, :] - centres[None]) ** 2).sum(-1), axis=1)[inverse.ravel()]
    used = sorted(set(nearest.tolist()))
    assert len({tuple(centres[k]) for k in used}) == len(used) == colours, len(used)
    keys = [chr(c) for c in range(35, 127) if chr(c) not in '"\\?'][:colours]
    palette = {keys[i]: "#%02x%02x%02x" % tuple(centres[k]) for i, k in enumerate(used)}
    index = {k: keys[i] for i, k in enumerate(used)}
    rows = ["".join(index[k] for k in nearest[y * width:(y + 1) * width]) for y in range(height)]
    write_xpm("about_logo", rows, palette)


if __name__ == "__main__":
    led_digits("big_digit", seven_segment(24, 31, 2, 1, 22, 30, 2.0, 1.0))
    led_digits("medium_digit", seven_segment(16, 21, 1.5, 1, 14.5, 20, 1.5, 0.75))
    led_colon("big_colon", 9, 21, [(2, 3, 5), (2, 13, 5)])
    led_colon("medium_colon", 9, 21, [(3, 5, 3), (3, 13, 3)])
    led_labels()
    state_icons()
    buttons()
    logo()
