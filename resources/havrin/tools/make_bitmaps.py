#!/usr/bin/env python3
"""Draws the pictures of the Korean user-interface library and writes them as BMP
file bytes into a C++ source (bitmaps, the program icon and the two cursors).

Run from anywhere:  python3 resources/havrin/tools/make_bitmaps.py [output]
It rewrites resources/havrin/bitmap_data.cpp (or writes the given file); commit
that file with this one.
Pictures are drawn from small character grids (one character a pixel) and a few
shapes, so that a change to a picture is a change to a readable grid here.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pictures"))
from bmp_source import bmp_file, byte_array, masked_image, pixel_rows  # noqa: E402

OUTPUT = os.path.join(HERE, "..", "bitmap_data.cpp")

# Colours (red, green, blue) of the characters in the grids.
COLOURS = {
    "k": (0, 0, 0),
    "w": (255, 255, 255),
    "c": (255, 248, 220),   # cream: paper inside envelopes and pages
    "b": (0, 64, 200),
    "B": (0, 32, 110),
    "l": (120, 170, 240),
    "r": (210, 30, 30),
    "g": (20, 150, 40),
    "y": (250, 210, 40),
    "o": (240, 140, 20),
    "G": (110, 110, 110),
    "L": (200, 200, 200),
    "s": (250, 205, 160),
    "n": (140, 90, 40),
}

SILVER = (192, 192, 192)   # toolbar strips
WHITE = (255, 255, 255)    # image lists masked with white
MAGENTA = (255, 0, 255)    # field icons drawn with magenta transparent
YELLOW = (255, 255, 0)     # search-list arrows drawn with yellow transparent


class Canvas:
    def __init__(self, width, height, background):
        self.width = width
        self.height = height
        self.pixels = [[background] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def fill(self, x, y, w, h, colour):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, colour)

    def grid(self, x, y, rows, scale=1, colours=None):
        """Paints a character grid; '.' leaves the canvas as it is."""
        colours = colours or COLOURS
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch == ".":
                    continue
                self.fill(x + i * scale, y + j * scale, scale, scale, colours[ch])

    def text(self, x, y, words, colour, scale=1):
        for ch in words:
            if ch != " ":
                rows = FONT[ch]
                for j, row in enumerate(rows):
                    for i, bit in enumerate(row):
                        if bit == "#":
                            self.fill(x + i * scale, y + j * scale, scale, scale, colour)
            x += 6 * scale

    def hangul(self, x, y, word, colour):
        """Korean syllables of HANGUL, 12 pixels apart."""
        for ch in word:
            check_grid(ch, HANGUL[ch], 11, 12)
            for j, row in enumerate(HANGUL[ch]):
                for i, bit in enumerate(row):
                    if bit == "#":
                        self.fill(x + i, y + j, 1, 1, colour)
            x += 12

    def disc(self, cx, cy, radius, colour, inner=None):
        for yy in range(cy - radius, cy + radius + 1):
            for xx in range(cx - radius, cx + radius + 1):
                d = (xx - cx) ** 2 + (yy - cy) ** 2
                if d <= radius * radius and (inner is None or d >= inner * inner):
                    self.put(xx, yy, colour)


def check_grid(name, rows, width, height):
    assert len(rows) == height, (name, len(rows))
    for row in rows:
        assert len(row) == width, (name, row)


# A 5x7 capital font for the few words on the button strips and the banner.
FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "C": [".####", "#....", "#....", "#....", "#....", "#....", ".####"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
}

# 11 x 12 syllables of the button words, as the Korean interface shows them.
HANGUL = {
    "통": [".#########.", ".#.........", ".#########.", ".#.........", ".#########.", ".....#.....",
          "###########", "...........", "...#####...", "..#.....#..", "..#.....#..", "...#####..."],
    "화": ["...#.....#.", ".#####...#.", "...###...#.", "..#...#..#.", "...###...#.", "....#....##",
          "#######..#.", ".........#.", ".........#.", ".........#.", ".........#.", "..........."],
    "닫": ["#####...#..", "#.......#..", "#.......##.", "#####...#..", "........#..", "...........",
          ".#########.", ".#.........", ".#.........", ".#.........", ".#########.", "..........."],
    "기": ["######...#.", ".....#...#.", ".....#...#.", "....#....#.", "....#....#.", "...#.....#.",
          "..#......#.", ".#.......#.", ".........#.", ".........#.", ".........#.", "..........."],
    "확": ["...#.....#.", ".#####...#.", "..#...#..##", "...###...#.", "....#....#.", "#######..#.",
          ".........#.", "...........", ".#########.", ".........#.", ".........#.", ".........#."],
    "인": ["..###....#.", ".#...#...#.", ".#...#...#.", ".#...#...#.", "..###....#.", ".........#.",
          ".........#.", "...........", ".#.........", ".#.........", ".#.........", ".#########."],
    "취": ["...#.....#.", ".#####...#.", "...#.....#.", "..#.#....#.", ".#...#...#.", ".........#.",
          "#######..#.", "...#.....#.", "...#.....#.", "...#.....#.", ".........#.", "..........."],
    "소": ["...........", ".....#.....", "....#.#....", "...#...#...", "..#.....#..", ".#.......#.",
          "...........", ".....#.....", ".....#.....", "###########", "...........", "..........."],
    "전": ["######...#.", "...#.....#.", "..#.#..###.", ".#...#...#.", "#.....#..#.", ".........#.",
          "...........", ".#.........", ".#.........", ".#.........", ".#########.", "..........."],
    "송": [".....#.....", "....#.#....", "...#...#...", "..#.....#..", ".....#.....", "###########",
          "...........", "...#####...", "..#.....#..", "..#.....#..", "...#####...", "..........."],
}

# 16 x 15 toolbar glyphs.
HANDSET = [
    "................",
    "..kkk...........",
    ".kbbbk..........",
    ".kbbbk..........",
    ".kbbk...........",
    "..kbk...........",
    "..kbbk..........",
    "...kbk..........",
    "...kbbk.....kk..",
    "....kbbk...kbbk.",
    ".....kbbkkkbbbk.",
    "......kbbbbbbk..",
    ".......kkbbbk...",
    ".........kkk....",
    "................",
]
ENVELOPE = [
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kkccccccccccck.",
    ".kckccccccccckk.",
    ".kcckccccccckck.",
    ".kccckcccccckck.",
    ".kcccckkkkkkcck.",
    ".kccckccccckcck.",
    ".kcckccccccckck.",
    ".kckccccccccckk.",
    ".kkccccccccccck.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
]
PERSON = [
    "................",
    "......kkkk......",
    ".....kssssk.....",
    "....kssssssk....",
    "....kssssssk....",
    "....kssssssk....",
    ".....kssssk.....",
    "......kkkk......",
    "....kkbbbbkk....",
    "...kbbbbbbbbk...",
    "..kbbbbbbbbbbk..",
    "..kbbbbbbbbbbk..",
    "..kbbbbbbbbbbk..",
    "..kkkkkkkkkkkk..",
    "................",
]
GEAR = [
    "................",
    ".......kk.......",
    "...kk.kGGk.kk...",
    "..kGGkkGGkkGGk..",
    "...kGGGGGGGGk...",
    "...kGGGkkGGGk...",
    ".kkGGGk..kGGGkk.",
    "kGGGGk....kGGGGk",
    ".kkGGGk..kGGGkk.",
    "...kGGGkkGGGk...",
    "...kGGGGGGGGk...",
    "..kGGkkGGkkGGk..",
    "...kk.kGGk.kk...",
    ".......kk.......",
    "................",
]
LIST = [
    "................",
    "................",
    ".bb.kkkkkkkkkkk.",
    ".bb.kkkkkkkkkkk.",
    "................",
    ".bb.kkkkkkkkkkk.",
    ".bb.kkkkkkkkkkk.",
    "................",
    ".bb.kkkkkkkkkkk.",
    ".bb.kkkkkkkkkkk.",
    "................",
    ".bb.kkkkkkkkkkk.",
    ".bb.kkkkkkkkkkk.",
    "................",
    "................",
]
SPEAKER = [
    "................",
    "................",
    ".......kk.......",
    "......kGk...k...",
    ".....kGGk....k..",
    ".kkkkGGGk.k...k.",
    ".kGGGGGGk..k..k.",
    ".kGGGGGGk..k..k.",
    ".kGGGGGGk..k..k.",
    ".kkkkGGGk.k...k.",
    ".....kGGk....k..",
    "......kGk...k...",
    ".......kk.......",
    "................",
    "................",
]
QUESTION = [
    "................",
    ".....bbbbbb.....",
    "....bb....bb....",
    "...bb......bb...",
    "...........bb...",
    "..........bb....",
    ".........bb.....",
    "........bb......",
    ".......bb.......",
    ".......bb.......",
    "................",
    ".......bb.......",
    ".......bb.......",
    "................",
    "................",
]
TICK = [
    "................",
    "................",
    ".............gg.",
    "............ggg.",
    "...........ggg..",
    "..........ggg...",
    ".gg......ggg....",
    ".ggg....ggg.....",
    "..ggg..ggg......",
    "...ggggggg......",
    "....ggggg.......",
    ".....ggg........",
    "......g.........",
    "................",
    "................",
]
CROSS = [
    "................",
    "................",
    "..rr.......rr...",
    "..rrr.....rrr...",
    "...rrr...rrr....",
    "....rrr.rrr.....",
    ".....rrrrr......",
    "......rrr.......",
    ".....rrrrr......",
    "....rrr.rrr.....",
    "...rrr...rrr....",
    "..rrr.....rrr...",
    "..rr.......rr...",
    "................",
    "................",
]

# 16 x 16 pictures of the image lists and the contact form.
BLANK_ROW = "................"


def tall(rows):
    """A 16 x 15 glyph as a 16 x 16 picture (one empty row below)."""
    return rows + [BLANK_ROW]


OPEN_ENVELOPE = [
    "................",
    ".......kk.......",
    ".....kkcckk.....",
    "...kkcccccckk...",
    ".kkcccccccccckk.",
    ".kkccccccccccck.",
    ".kckccccccccckk.",
    ".kcckccccccckck.",
    ".kccckcccccckck.",
    ".kcccckkkkkkcck.",
    ".kccckccccckcck.",
    ".kcckccccccckck.",
    ".kckccccccccckk.",
    ".kkccccccccccck.",
    ".kkkkkkkkkkkkkk.",
    "................",
]
CLOSED_ENVELOPE = [row.replace("c", "y") for row in tall(ENVELOPE)]
PAGE = [
    "................",
    "..kkkkkkkkk.....",
    "..kcccccccckk...",
    "..kckkkkkcckck..",
    "..kccccccccckk..",
    "..kckkkkkkkcck..",
    "..kcccccccccck..",
    "..kckkkkkkkcck..",
    "..kcccccccccck..",
    "..kckkkkkcccck..",
    "..kcccccccccck..",
    "..kckkkkkkkcck..",
    "..kcccccccccck..",
    "..kcccccccccck..",
    "..kkkkkkkkkkkk..",
    "................",
]
SENT_ARROW = [
    "..ggggg",
    ".....gg",
    "....g.g",
    "...g..g",
    "..g...g",
    ".g.....",
    "g......",
]
SMALL_HANDSET = [
    "................",
    "................",
    "................",
    "................",
    ".kkk............",
    "kbbbk...........",
    "kbbbk...........",
    "kbbk............",
    ".kbk............",
    ".kbbk...........",
    "..kbbk....kkk...",
    "...kbbkkkkbbbk..",
    "....kbbbbbbbbk..",
    ".....kkbbbbbk...",
    ".......kkkkk....",
    "................",
]
ARROW_IN = [
    "......g",
    ".....g.",
    "g...g..",
    "g..g...",
    "g.g....",
    "gg.....",
    "ggggg..",
]
ARROW_OUT = [
    "..bbbbb",
    ".....bb",
    "....b.b",
    "...b..b",
    "..b...b",
    ".b.....",
    "b......",
]
MISSED_MARK = [
    "r.....r",
    ".r...r.",
    "..r.r..",
    "...r...",
    "..r.r..",
    ".r...r.",
    "r.....r",
]
HOUSE = [
    "................",
    ".......kk.......",
    "......krrk......",
    ".....krrrrk.....",
    "....krrrrrrk....",
    "...krrrrrrrrk...",
    "..krrrrrrrrrrk..",
    ".kkkkkkkkkkkkkk.",
    "..kcccccccccck..",
    "..kcbbcccnncck..",
    "..kcbbcccnncck..",
    "..kccccccnncck..",
    "..kccccccnncck..",
    "..kccccccnncck..",
    "..kkkkkkkkkkkk..",
    "................",
]
# The second home: the same house with a green roof and light windows.
HOUSE2 = ([row.replace("r", "g") for row in HOUSE[:8]] +
          [row.replace("bb", "ll") for row in HOUSE[8:]])
MOBILE = [
    "................",
    ".....kkkkkk.....",
    "....kGGGGGGk....",
    "....kkkkkkkk....",
    "....kllllllk....",
    "....kllllllk....",
    "....kllllllk....",
    "....kllllllk....",
    "....kkkkkkkk....",
    "....kGkGkGGk....",
    "....kGGGGGGk....",
    "....kGkGkGGk....",
    "....kGGGGGGk....",
    "....kGkGkGGk....",
    ".....kkkkkk.....",
    "................",
]
OFFICE = [
    "................",
    "...kkkkkkkkkk...",
    "...kGGGGGGGGk...",
    "...kGllGGllGk...",
    "...kGllGGllGk...",
    "...kGGGGGGGGk...",
    "...kGllGGllGk...",
    "...kGllGGllGk...",
    "...kGGGGGGGGk...",
    "...kGllGGllGk...",
    "...kGllGGllGk...",
    "...kGGGGGGGGk...",
    "...kGGGkkGGGk...",
    "...kGGGkkGGGk...",
    "...kkkkkkkkkk...",
    "................",
]

# Search-list arrows, 8 x 9.
ARROW_UP = [
    "........",
    "...kk...",
    "..kkkk..",
    ".kkkkkk.",
    "kkkkkkkk",
    "..kkkk..",
    "..kkkk..",
    "..kkkk..",
    "........",
]
ARROW_DOWN = list(reversed(ARROW_UP))

# Cursors, 32 x 32: 'k' black, 'w' white, '.' transparent.
POINTER = [
    "k...........",
    "kk..........",
    "kwk.........",
    "kwwk........",
    "kwwwk.......",
    "kwwwwk......",
    "kwwwwwk.....",
    "kwwwwwwk....",
    "kwwwwwwwk...",
    "kwwwwwwwwk..",
    "kwwwwwwwwwk.",
    "kwwwwwwkkkkk",
    "kwwwkwwk....",
    "kwwk.kwwk...",
    "kwk..kwwk...",
    "kk....kwwk..",
    "k.....kwwk..",
    ".......kwwk.",
    ".......kwwk.",
    "........kk..",
]
HAND = [
    ".....kk.........",
    "....kwwk........",
    "....kwwk........",
    "....kwwk........",
    "....kwwk........",
    "....kwwkkk......",
    "....kwwkwwkkk...",
    "....kwwkwwkwwkk.",
    ".kk.kwwkwwkwwkwk",
    "kwwkkwwwwwwwwkwk",
    "kwwwkwwwwwwwwwwk",
    ".kwwwwwwwwwwwwwk",
    "..kwwwwwwwwwwwwk",
    "..kwwwwwwwwwwwk.",
    "...kwwwwwwwwwwk.",
    "...kwwwwwwwwwk..",
    "....kwwwwwwwwk..",
    "....kwwwwwwwwk..",
    "....kkkkkkkkkk..",
]


def glyph_strip(glyphs, width, height, background):
    canvas = Canvas(width * len(glyphs), height, background)
    for i, rows in enumerate(glyphs):
        check_grid("strip", rows, width, height)
        canvas.grid(i * width, 0, rows)
    return canvas


def button_strip(buttons):
    """Buttons 58 x 16: a glyph and a Korean word of two syllables."""
    canvas = Canvas(58 * len(buttons), 16, SILVER)
    for i, (rows, word) in enumerate(buttons):
        check_grid(word, rows, 16, 15)
        canvas.grid(58 * i + 1, 0, rows)
        canvas.hangul(58 * i + 20, 2, word, COLOURS["k"])
    return canvas


def overlay_strip(base, marks, background):
    canvas = Canvas(16 * len(marks), 16, background)
    for i, mark in enumerate(marks):
        canvas.grid(16 * i, 0, base)
        canvas.grid(16 * i + 9, 0, mark)
    return canvas


def message_kinds():
    """Unread, read, sent (an envelope with an arrow) and phrase."""
    canvas = glyph_strip([CLOSED_ENVELOPE, OPEN_ENVELOPE, tall(ENVELOPE), PAGE], 16, 16, WHITE)
    canvas.grid(41, 0, SENT_ARROW)
    return canvas


def banner():
    canvas = Canvas(210, 68, WHITE)
    for y in range(68):
        shade = (0, 40 + y * 2, 120 + y * 2)
        canvas.fill(0, y, 210, 1, shade)
    canvas.grid(8, 4, HANDSET, scale=4, colours={"k": COLOURS["B"], "b": WHITE})
    canvas.text(78, 20, "QX", WHITE, scale=3)
    canvas.text(78, 46, "SOFTPHONE", WHITE, scale=2)
    return canvas


def search_picture():
    canvas = Canvas(40, 32, (235, 240, 250))
    canvas.fill(0, 0, 40, 1, COLOURS["G"])
    canvas.fill(0, 31, 40, 1, COLOURS["G"])
    canvas.fill(0, 0, 1, 32, COLOURS["G"])
    canvas.fill(39, 0, 1, 32, COLOURS["G"])
    for i in range(4):
        canvas.fill(4, 5 + i * 6, 3, 3, COLOURS["b"])
        canvas.fill(9, 6 + i * 6, 14, 1, COLOURS["k"])
    canvas.disc(27, 13, 8, COLOURS["k"], inner=6)
    canvas.disc(27, 13, 5, (200, 225, 255))
    for d in range(7):
        canvas.fill(32 + d, 18 + d, 3, 3, COLOURS["n"])
    return canvas


def program_icon():
    canvas = Canvas(32, 32, COLOURS["B"])
    canvas.fill(1, 1, 30, 30, COLOURS["b"])
    canvas.grid(0, 1, HANDSET, scale=2, colours={"k": COLOURS["B"], "b": WHITE})
    return canvas


# BMP encoding.

def encode(canvas, bits):
    palette = []
    if bits == 8:
        for row in canvas.pixels:
            for colour in row:
                if colour not in palette:
                    palette.append(colour)
        assert len(palette) <= 256
    return bmp_file(pixel_rows(canvas.pixels, bits, palette), canvas.width, canvas.height, bits,
                    palette)


def encode_cursor(rows, size=32):
    """A 1-bit cursor from rows of 'k', 'w' and '.', shorter rows padded with '.'."""
    def at(x, y):
        if y < len(rows) and x < len(rows[y]):
            return rows[y][x]
        return "."

    return masked_image(at, size)


def pictures():
    """(id name, canvas, bits) of every bitmap resource."""
    return [
        ("IDR_MAIN_TOOLBAR", glyph_strip([PERSON, ENVELOPE, GEAR, LIST, HANDSET, SPEAKER, QUESTION],
                                         16, 15, SILVER), 8),
        ("IDB_MSG_KINDS", message_kinds(), 24),
        ("IDR_CALLLOG_BAR", button_strip([(HANDSET, "통화"), (CROSS, "닫기")]), 8),
        ("IDR_OK_CANCEL_BAR", button_strip([(TICK, "확인"), (CROSS, "취소")]), 8),
        ("IDR_MSG_BAR", button_strip([(ENVELOPE, "전송"), (CROSS, "닫기")]), 8),
        ("IDR_KEYSET_BAR", glyph_strip([PERSON, GEAR, LIST], 16, 15, SILVER), 8),
        ("IDR_KEYSET_BAR_SHORT", glyph_strip([PERSON, GEAR], 16, 15, SILVER), 8),
        ("IDB_BANNER", banner(), 24),
        ("IDB_CALL_KINDS", overlay_strip(SMALL_HANDSET, [ARROW_IN, ARROW_OUT, MISSED_MARK], WHITE), 24),
        ("IDB_SEARCH_LIST", search_picture(), 24),
        ("IDB_ARROW_UP", glyph_strip([ARROW_UP], 8, 9, YELLOW), 24),
        ("IDB_ARROW_DOWN", glyph_strip([ARROW_DOWN], 8, 9, YELLOW), 24),
        ("IDB_FIELD_LAST_NAME", glyph_strip([tall(PERSON)], 16, 16, MAGENTA), 8),
        ("IDB_FIELD_HOME", glyph_strip([HOUSE], 16, 16, MAGENTA), 8),
        ("IDB_FIELD_HOME2", glyph_strip([HOUSE2], 16, 16, MAGENTA), 8),
        ("IDB_FIELD_MOBILE", glyph_strip([MOBILE], 16, 16, MAGENTA), 8),
        ("IDB_FIELD_OFFICE", glyph_strip([OFFICE], 16, 16, MAGENTA), 8),
        ("IDB_FIELD_EMAIL", glyph_strip([tall(ENVELOPE)], 16, 16, MAGENTA), 8),
        ("IDB_FIELD_MEMO", glyph_strip([PAGE], 16, 16, MAGENTA), 8),
    ]


def main():
    entries = []
    arrays = []
    for name, canvas, bits in pictures():
        data = encode(canvas, bits)
        array = "k" + "".join(part.capitalize() for part in name.split("_"))
        arrays.append(byte_array(array, data))
        entries.append("    {.id = %s, .width = %d, .height = %d, .bits_per_pixel = %d, .bmp = %s},"
                       % (name, canvas.width, canvas.height, bits, array))
    arrays.append(byte_array("kProgramIcon", encode(program_icon(), 8)))
    arrays.append(byte_array("kPointerCursor", encode_cursor(POINTER)))
    arrays.append(byte_array("kHandCursor", encode_cursor(HAND)))

    text = "\n".join([
        "// Generated by resources/havrin/tools/make_bitmaps.py; edit the pictures there and run",
        "// it again. BMP file bytes of the bitmaps, the program icon and the cursors.",
        "#include \"resources/havrin/havrin_tables.h\"",
        "#include \"resources/havrin/resource_ids.h\"",
        "",
        "namespace havrin {",
        "namespace {",
        "",
        "using platform::BitmapResource;",
        "using platform::IconGroup;",
        "using platform::IconImage;",
        "",
        "\n\n".join(arrays),
        "",
        "const BitmapResource kBitmaps[] = {",
        "\n".join(entries),
        "};",
        "",
        "const IconImage kProgramIconImages[] = {",
        "    {.width = 32, .height = 32, .bits_per_pixel = 8, .bmp = kProgramIcon},",
        "};",
        "const IconImage kPointerImages[] = {",
        "    {.width = 32, .height = 32, .bits_per_pixel = 1, .hotspot_x = 0, .hotspot_y = 0,",
        "     .bmp = kPointerCursor},",
        "};",
        "const IconImage kHandImages[] = {",
        "    {.width = 32, .height = 32, .bits_per_pixel = 1, .hotspot_x = 5, .hotspot_y = 0,",
        "     .bmp = kHandCursor},",
        "};",
        "",
        "const IconGroup kIcons[] = {{.id = IDI_SOFTPHONE, .images = kProgramIconImages}};",
        "const IconGroup kCursors[] = {",
        "    {.id = IDCUR_POINTER, .images = kPointerImages},",
        "    {.id = IDCUR_HAND, .images = kHandImages},",
        "};",
        "",
        "}  // namespace",
        "",
        "platform::ResourceSpan<BitmapResource> BitmapTable() { return kBitmaps; }",
        "platform::ResourceSpan<IconGroup> IconTable() { return kIcons; }",
        "platform::ResourceSpan<IconGroup> CursorTable() { return kCursors; }",
        "",
        "}  // namespace havrin",
        "",
    ])
    output = sys.argv[1] if len(sys.argv) > 1 else OUTPUT
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
