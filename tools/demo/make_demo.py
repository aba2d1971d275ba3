#!/usr/bin/env python3
"""Writes the demo disk's CONFIG.KTZ and INFO.ANS (code page 437, ANSI colours).

CONFIG.KTZ is 1024 bytes: four fields of 256 bytes, each a length byte and that many
characters: the module file, the music credit, where it was composed, the information text.
INFO.ANS is the text the disk shows while the tune plays: ANSI colour sequences and code
page 437 box drawing, one screen row per line, 79 columns wide.
Run from anywhere: python3 tools/demo/make_demo.py
"""
import os
import re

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


def sgr(*codes):
    return "\x1b[" + ";".join(str(c) for c in codes) + "m"


# Colours: 30-37 foreground, 40-47 background, 1 bright.
FRAME = sgr(0, 1, 34, 40)
TITLE = sgr(0, 1, 33, 44)
SUBTITLE = sgr(0, 36, 44)
TEXT = sgr(0, 37, 40)
BRIGHT = sgr(0, 1, 37, 40)
KEY = sgr(0, 1, 36, 40)
CODE = sgr(0, 1, 32, 40)
DIM = sgr(0, 1, 30, 40)
HEAD = sgr(0, 1, 33, 40)
NOTE = sgr(0, 35, 40)
WIDTH = 76  # inside the frame

SGR_RE = re.compile("\x1b\\[[0-9;]*m")


def visible(text):
    return len(SGR_RE.sub("", text))


def boxed(text, style=TEXT):
    """One framed row; the padding is counted without the escape sequences. Text keeps a
    blank between itself and the frame."""
    width = visible(text)
    assert width < WIDTH or SGR_RE.sub("", text).endswith(" "), text
    return FRAME + " \u2551" + style + text + TEXT + " " * (WIDTH - width) + FRAME + "\u2551"


def blank():
    return boxed("")


def heading(title):
    bar = "\u2500" * (WIDTH - len(title) - 8)
    return boxed("  " + HEAD + "\u2500\u2500 " + title + " " + DIM + bar + "  ")


def para(*lines, style=TEXT):
    return [boxed("  " + line, style) for line in lines]


def key_row(key, meaning):
    return boxed("    " + KEY + key.ljust(16) + TEXT + meaning)


CODE_COLUMN = 33  # a command, then two blanks at least before what it does


def code_row(command, meaning=""):
    assert len(command) + 2 <= CODE_COLUMN, command
    return boxed("    " + CODE + command.ljust(CODE_COLUMN) + TEXT + meaning)


def rule(left, fill, right):
    return FRAME + " " + left + fill * WIDTH + right


def table(rows, widths):
    """A small single-line table inside the frame, its columns `widths` wide."""
    def line(l, m, r):
        return DIM + l + m.join("\u2500" * w for w in widths) + r

    out = [boxed("    " + line("\u250c", "\u252c", "\u2510"))]
    for k, cells in enumerate(rows):
        style = BRIGHT if k == 0 else TEXT
        inner = (DIM + "\u2502").join(style + c.ljust(w) for c, w in zip(cells, widths))
        out.append(boxed("    " + DIM + "\u2502" + inner + DIM + "\u2502"))
        if k == 0:
            out.append(boxed("    " + line("\u251c", "\u253c", "\u2524")))
    out.append(boxed("    " + line("\u2514", "\u2534", "\u2518")))
    return out


rows = [
    rule("\u2554", "\u2550", "\u2557"),
    boxed(" " * 28 + "M U S I C   D I S K" + " " * 29, TITLE),
    boxed(" " * 21 + "the demo disk  \u00b7  \"Night Bus\", 0:59" + " " * 20, SUBTITLE),
    rule("\u255f", "\u2500", "\u2562"),
    blank(),
    *para(BRIGHT + "Welcome.", "", "This is a music disk: a tune, a screen of text to read while it plays,",
          "and the credits when you leave. It runs on an emulated PC with a Gravis",
          "UltraSound and a VGA card in colour text mode, in a window or a terminal",
          "of Linux."),
    blank(),
    heading("Keys"),
    blank(),
    key_row("Down / Up", "scroll; every press adds speed, friction slows it"),
    key_row("PgDn / PgUp", "scroll fast (slower near the ends)"),
    key_row("Home / End", "jump to the top or the bottom"),
    key_row("Enter, Space", "stop scrolling"),
    key_row("Esc", "stop the music, leave, print the credits"),
    key_row("F11, Alt+Enter", "full screen on and off (in the window)"),
    blank(),
    *para("The text bounces at both ends. Closing the window or Ctrl-C count as Esc."),
    blank(),
    heading("The tune"),
    blank(),
    *para("\"Night Bus\" is written by tools/demo/make_demo_xm.py, samples and all:",
          ""),
    *table([
        ["channel", "instrument", "what it shows"],
        ["1 lead", "soft pulse", "vibrato (4xy), tone portamento (3xx)"],
        ["2 arp", "plucked square", "arpeggio chords (0xy)"],
        ["3 pad", "slow chord", "volume and looping pan envelopes"],
        ["4 bass", "saw", "sustain and fade-out"],
        ["5-6 drums", "kick, noise", "snare and hi-hat made from noise"],
    ], [11, 16, 39]),
    blank(),
    *para("A snare fill repeats three times through a pattern loop (E6x), the",
          "bridge slows the tempo from 125 to 100 (Fxx), and the song loops back to",
          "its first verse, setting the tempo again."),
    blank(),
    heading("Play a music disk"),
    blank(),
    *para("Name the disk's archive as it was downloaded: a ZIP of any PKZIP method,",
          "ARJ, LHA, RAR, 7z, tar, CAB or a CD's ISO image, one inside another too.",
          "Nothing is unpacked; the names inside are DOS names, in any case:"),
    blank(),
    code_row("musicdisk MUSDISK3.ZIP", "plays it; Esc to leave"),
    code_row("musicdisk DISKS.ZIP/DISK1", "a folder in an archive"),
    code_row("musicdisk CD.ISO/MUSIC/M3.ARJ", "an archive in an archive"),
    blank(),
    *para("Or go into a disk's folder and run " + CODE + "musicdisk" + TEXT + " there."),
    blank(),
    *para("It plays MOD, S3M and XM modules. A disk that wants the card elsewhere",
          "says so in ULTRASND, as under DOS, e.g. " + CODE + "ULTRASND=220,1,1,11,7"
          + TEXT + " (port,"),
    *para("DMA, DMA, IRQ, MIDI IRQ); without it the card sits at 220 and the PC's",
          "timer drives the music."),
    blank(),
    heading("Make one"),
    blank(),
    *para("A disk is a folder of three files:"),
    blank(),
    code_row("CONFIG.KTZ", "who and what: four fields, see below"),
    code_row("SONG.XM", "the module (MOD, S3M or XM)"),
    code_row("INFO.ANS", "this text: ANSI colours, code page 437"),
    blank(),
    *para("CONFIG.KTZ is 1024 bytes: four fields of 256, each a length byte and",
          "that many characters: the module's file name, the music credit, where it",
          "was composed, and the information text's file name. The credits after",
          "Esc print the two middle fields."),
    blank(),
    *para("The text is drawn once, a line of the file to a row of the screen, and",
          "may be up to 255 rows long; rows past 25 scroll. Use ESC [ ... m for",
          "colours (" + sgr(0, 31, 40) + "red " + sgr(0, 32, 40) + "green "
          + sgr(0, 33, 40) + "brown " + sgr(0, 1, 33, 40) + "yellow " + sgr(0, 34, 40)
          + "blue " + sgr(0, 35, 40) + "magenta " + sgr(0, 36, 40) + "cyan "
          + sgr(0, 1, 37, 40) + "white" + TEXT + "), and the"),
    *para("box drawing characters of code page 437: \u2554\u2550\u2557 \u250c\u2500\u2510 "
          "\u2591\u2592\u2593\u2588 \u2502\u2551."),
    blank(),
    *para("tools/demo/make_demo.py wrote this disk's CONFIG.KTZ and INFO.ANS: copy",
          "it as a start. Try yours with " + CODE + "musicdisk -C DIR" + TEXT + ", or hear it with",
          CODE + "musicdisk -C DIR --render out.flac" + TEXT + "."),
    blank(),
    heading("More"),
    blank(),
    code_row("musicdisk --help", "every option"),
    code_row("musicdisk --video terminal", "play in this terminal"),
    code_row("musicdisk --keys \"wait 5s; End\"", "press keys by script"),
    code_row("man musicdisk", "the manual"),
    blank(),
    *para(NOTE + "The font is Terminus (SIL Open Font License); the tune, the text and the",
          NOTE + "program are the musicdisk project's, under the MIT License."),
    blank(),
    boxed(" " * 23 + DIM + "\u2591\u2592\u2593\u2588" + BRIGHT + " Thanks for listening. " + DIM
          + "\u2588\u2593\u2592\u2591"),
    blank(),
    rule("\u255a", "\u2550", "\u255d") + sgr(0),
]

if __name__ == "__main__":
    assert 60 <= len(rows) <= 120, len(rows)
    with open(os.path.join(DISK, "CONFIG.KTZ"), "wb") as f:
        f.write(config_record([MODULE, MUSIC, COMPOSED, INFO]))
    with open(os.path.join(DISK, INFO), "wb") as f:
        f.write("\r\n".join(rows).encode("cp437") + b"\r\n")
    print(f"{INFO}: {len(rows)} rows")
