#!/usr/bin/env python3
"""Writes the demo disk's CONFIG.KTZ and INFO.ANS (code page 437, ANSI colours).

CONFIG.KTZ is 1024 bytes: four fields of 256 bytes, each a length byte and that many
characters: the module file, the music credit, where it was composed, the information text.
Run from anywhere: python3 tools/demo/make_demo.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DISK = os.path.join(HERE, "..", "..", "demo")

MODULE = "DEMO.XM"
MUSIC = "the musicdisk project"
COMPOSED = "Linux, in virtual time"
INFO = "INFO.ANS"


def config_record(fields):
    record = bytearray(1024)
    for i, text in enumerate(fields):
        data = text.encode("cp437")
        assert len(data) <= 255
        record[i * 256] = len(data)
        record[i * 256 + 1:i * 256 + 1 + len(data)] = data
    return bytes(record)


ESC = "\x1b["


def sgr(*codes):
    return ESC + ";".join(str(c) for c in codes) + "m"


# Colours: 30-37 foreground, 40-47 background, 1 bright.
FRAME = sgr(0, 1, 34, 40)
TITLE = sgr(0, 1, 33, 44)
TEXT = sgr(0, 37, 40)
BRIGHT = sgr(0, 1, 37, 40)
KEY = sgr(0, 1, 36, 40)
DIM = sgr(0, 1, 30, 40)
HEAD = sgr(0, 1, 32, 40)
WIDTH = 76  # inside the frame


def boxed(text, style=TEXT, visible=None):
    """One framed row; `visible` is the text's width without escape sequences."""
    width = len(text) if visible is None else visible
    return FRAME + " \u2551" + style + text + " " * (WIDTH - width) + FRAME + "\u2551"


def plain(text, style=TEXT):
    return boxed(text, style)


def key_row(key, meaning):
    text = "   " + KEY + key.ljust(14) + TEXT + meaning
    return boxed(text, visible=3 + 14 + len(meaning))


rows = [
    FRAME + " \u2554" + "\u2550" * WIDTH + "\u2557",
    boxed(TITLE + " " * 26 + "M U S I C   D I S K" + " " * 31, visible=WIDTH),
    FRAME + " \u255f" + "\u2500" * WIDTH + "\u2562",
    plain(" "),
    plain("  Welcome to the demo disk of musicdisk.", BRIGHT),
    plain(" "),
    plain("  This program is a music disk for Linux: it reads CONFIG.KTZ, plays the"),
    plain("  module named there through an emulated Gravis UltraSound, shows this"),
    plain("  text on an emulated 80 x 25 colour text screen with smooth scrolling,"),
    plain("  and prints the credits when you leave."),
    plain(" "),
    plain("  It reads MOD, S3M and XM modules, the three formats of the trackers"),
    plain("  of the nineties, with their effects, envelopes and panning."),
    plain(" "),
    plain("  \u2500\u2500 Keys \u2500\u2500", HEAD),
    plain(" "),
    key_row("Up / Down", "scroll, a little faster with every press"),
    key_row("PgUp / PgDn", "scroll a page's worth of speed"),
    key_row("Home / End", "jump to the top or the bottom"),
    key_row("Enter, Space", "stop scrolling"),
    key_row("Esc", "stop the music and leave"),
    plain(" "),
    plain("  \u2500\u2500 On the command line \u2500\u2500", HEAD),
    plain(" "),
    plain("  musicdisk -C DIR      play the disk in folder DIR"),
    plain("  musicdisk --keys S    press the keys of script S, e.g. \"wait 2s; Esc\""),
    plain("  musicdisk --virtual   run in virtual time, as fast as the machine can"),
    plain("  musicdisk --help      all options"),
    plain(" "),
    plain("  \u2500\u2500 Make your own disk \u2500\u2500", HEAD),
    plain(" "),
    plain("  Put a module, a text like this one and a CONFIG.KTZ in a folder."),
    plain("  tools/demo/make_demo.py shows how CONFIG.KTZ is made: four length-prefixed"),
    plain("  fields of 256 bytes for the module, the music credit, the place it was"),
    plain("  composed, and the information text."),
    plain(" "),
    boxed(DIM + "  \u2591\u2592\u2593\u2588" + BRIGHT + " Thanks for listening. " + DIM
          + "\u2588\u2593\u2592\u2591", visible=2 + 4 + 23 + 4),
    plain(" "),
    FRAME + " \u255a" + "\u2550" * WIDTH + "\u255d" + sgr(0),
]

with open(os.path.join(DISK, "CONFIG.KTZ"), "wb") as f:
    f.write(config_record([MODULE, MUSIC, COMPOSED, INFO]))
with open(os.path.join(DISK, INFO), "wb") as f:
    f.write("\r\n".join(rows).encode("cp437") + b"\r\n")
