#!/usr/bin/env python3
"""Writes demo/DEMO.XM, the demo disk's tune: four channels, synthesised samples.

A short piece in A minor (Am F C G): a lead with a volume envelope, a saw bass, a drum
channel (kick and hat) and an arpeggiated pad. Everything is generated here, so the file
is ours to ship. Run from anywhere: python3 tools/demo/make_demo_xm.py
"""
import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "demo", "DEMO.XM")

CHANNELS = 4
ROWS = 64
NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]


def note(name):
    """"A-4" -> the XM note number (C-0 is 1)."""
    return int(name[2]) * 12 + NAMES.index(name[:2]) + 1


KEY_OFF = 97


# --- samples ---------------------------------------------------------------------------
def cycle(fn, length=32, amplitude=100):
    return [int(round(amplitude * fn(2 * math.pi * i / length))) for i in range(length)]


def lead_wave():
    return cycle(lambda x: 0.75 * math.sin(x) + 0.25 * math.sin(3 * x), 32, 110)


def bass_wave():
    return [int(round(100 * (1 - 2 * i / 32))) for i in range(32)]


def pad_wave():
    return cycle(lambda x: 0.6 * math.sin(x) + 0.3 * math.sin(2 * x) + 0.1 * math.sin(4 * x),
                 32, 90)


def kick():
    out, phase = [], 0.0
    for i in range(2400):
        f = 40 + 120 * math.exp(-i / 300)  # Hz at the sample's C-4 rate of 8363 Hz
        phase += 2 * math.pi * f / 8363
        out.append(int(round(120 * math.sin(phase) * math.exp(-i / 900))))
    return out


def hat():
    rng = random.Random(7)
    return [int(round(rng.uniform(-90, 90) * math.exp(-i / 120))) for i in range(900)]


def sample(data, name, loop=False, volume=64, relative=0, pan=128):
    return dict(data=data, name=name, loop=loop, volume=volume, relative=relative, pan=pan)


# An instrument: samples, the keymap (all notes to sample 0 unless given), envelopes.
def instrument(name, samples, volume_env=None, sustain=0, fadeout=0, vibrato=(0, 0, 0, 0)):
    return dict(name=name, samples=samples, venv=volume_env or [], sustain=sustain,
                fadeout=fadeout, vibrato=vibrato)


INSTRUMENTS = [
    instrument("lead", [sample(lead_wave(), "lead cycle", loop=True, volume=52)],
               volume_env=[(0, 0), (4, 64), (16, 44), (40, 36)], sustain=2, fadeout=0x300,
               vibrato=(0, 12, 3, 10)),
    instrument("bass", [sample(bass_wave(), "saw cycle", loop=True, volume=56)],
               volume_env=[(0, 64), (20, 40)], sustain=1, fadeout=0x600),
    instrument("kick", [sample(kick(), "kick", volume=64)]),
    instrument("hat", [sample(hat(), "hat", volume=40)]),
    instrument("pad", [sample(pad_wave(), "pad cycle", loop=True, volume=30)],
               volume_env=[(0, 0), (30, 64), (60, 48)], sustain=2, fadeout=0x100),
]
LEAD, BASS, KICK, HAT, PAD = 1, 2, 3, 4, 5

# --- patterns --------------------------------------------------------------------------
CHORDS = [("A-", 0x37), ("F-", 0x47), ("C-", 0x47), ("G-", 0x47)]  # root, arpeggio
MELODY = [
    ["E-5", None, "A-4", None, "C-5", None, "E-5", "D-5", None, None, "C-5", None, "B-4", None,
     "A-4", None],
    ["A-4", None, "C-5", None, "F-5", None, "E-5", None, "C-5", None, "A-4", None, "C-5", None,
     "D-5", None],
    ["E-5", None, "G-5", None, "E-5", None, "C-5", None, "D-5", None, "E-5", None, "G-5", None,
     "E-5", None],
    ["D-5", None, "B-4", None, "G-4", None, "B-4", None, "D-5", "E-5", "D-5", None, "B-4", None,
     KEY_OFF, None],
]


def pattern(index):
    """One pattern: the chord `index` over 64 rows (4 bars of 16 rows)."""
    rows = [[None] * CHANNELS for _ in range(ROWS)]
    for bar in range(4):
        root, arp = CHORDS[(index + bar) % 4]
        base = bar * 16
        # Bass: the root on every 4th row, octave 2, with an octave jump on the off-beat.
        for beat in range(4):
            octave = "2" if beat % 2 == 0 else "3"
            rows[base + beat * 4][1] = dict(note=note(root + octave), inst=BASS)
        # Drums: kick on beats, hat between.
        for r in range(0, 16, 2):
            if r % 4 == 0:
                rows[base + r][2] = dict(note=note("C-4"), inst=KICK)
            else:
                rows[base + r][2] = dict(note=note("C-5"), inst=HAT, vol=0x10 + 32)
        # Pad: the chord as an arpeggio, held over the bar.
        rows[base][3] = dict(note=note(root + "4"), inst=PAD, fx=(0x0, arp))
        for r in range(1, 16):
            rows[base + r][3] = dict(fx=(0x0, arp))
        # Lead: the bar's melody, in the later patterns only.
        if index >= 1:
            for r, n in enumerate(MELODY[(index + bar) % 4]):
                if n is None:
                    continue
                cell = dict(note=n if n == KEY_OFF else note(n))
                if n != KEY_OFF:
                    cell["inst"] = LEAD
                rows[base + r][0] = cell
    return rows


PATTERNS = [pattern(i) for i in range(4)]
ORDERS = [0, 1, 2, 3, 1, 2]
RESTART = 1


# --- file writing ------------------------------------------------------------------------
def u8(v):
    return struct.pack("<B", v & 0xFF)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def text(s, n):
    return s.encode("ascii")[:n].ljust(n, b"\0")


def pack_pattern(rows):
    data = bytearray()
    for row in rows:
        for cell in row:
            if cell is None:
                data += b"\x80"
                continue
            fields = []
            mask = 0x80
            if "note" in cell:
                mask |= 1
                fields.append(cell["note"])
            if "inst" in cell:
                mask |= 2
                fields.append(cell["inst"])
            if "vol" in cell:
                mask |= 4
                fields.append(cell["vol"])
            if "fx" in cell:
                t, p = cell["fx"]
                if t:
                    mask |= 8
                    fields.append(t)
                if p:
                    mask |= 16
                    fields.append(p)
            data += bytes([mask] + fields)
    return u32(9) + u8(0) + u16(len(rows)) + u16(len(data)) + bytes(data)


def pack_instrument(ins):
    head = bytearray()
    head += text(ins["name"], 22) + u8(0) + u16(len(ins["samples"])) + u32(40)
    head += bytes(96)  # every note plays sample 0
    env = ins["venv"]
    for i in range(12):
        x, y = env[i] if i < len(env) else (0, 0)
        head += u16(x) + u16(y)
    head += bytes(48)  # no pan envelope
    head += u8(len(env)) + u8(0) + u8(ins["sustain"]) + u8(0) + u8(0) + u8(0) + u8(0) + u8(0)
    head += u8((1 | 2) if env else 0) + u8(0)
    vt, sweep, depth, rate = ins["vibrato"]
    head += u8(vt) + u8(sweep) + u8(depth) + u8(rate) + u16(ins["fadeout"]) + bytes(22)
    out = u32(len(head) + 4) + head
    for s in ins["samples"]:
        n = len(s["data"])
        loop = (0, n, 1) if s["loop"] else (0, 0, 0)
        out += u32(n) + u32(loop[0]) + u32(loop[1]) + u8(s["volume"]) + u8(0) + u8(loop[2])
        out += u8(s["pan"]) + u8(s["relative"]) + u8(0) + text(s["name"], 22)
    for s in ins["samples"]:
        previous = 0
        for v in s["data"]:
            v = max(-128, min(127, v))
            out += u8(v - previous)
            previous = v
    return out


def build():
    header = text("Extended Module: ", 17) + text("musicdisk demo", 20) + b"\x1a"
    header += text("make_demo_xm.py", 20) + u16(0x0104) + u32(276)
    header += u16(len(ORDERS)) + u16(RESTART) + u16(CHANNELS) + u16(len(PATTERNS))
    header += u16(len(INSTRUMENTS)) + u16(1) + u16(6) + u16(125)
    header += bytes(ORDERS).ljust(256, b"\0")
    body = b"".join(pack_pattern(p) for p in PATTERNS)
    body += b"".join(pack_instrument(i) for i in INSTRUMENTS)
    return header + body


if __name__ == "__main__":
    data = build()
    assert len(data) < 100 * 1024
    with open(OUT, "wb") as f:
        f.write(data)
    print(f"{os.path.normpath(OUT)}: {len(data)} bytes")
