#!/usr/bin/env python3
"""Writes demo/DEMO.XM, the demo disk's tune: six channels, every sample synthesised here.

"Night Bus", a piece in D minor (Dm Bb F C) of about a minute that loops back to its first
verse. It is written to show what the player does:
  lead    a soft pulse with a volume envelope and fade-out, vibrato (4xy) on long notes and
          tone portamento (3xx) between notes in the second verse
  arp     a plucked square whose chords are arpeggios (0xy)
  pad     a slow chord voice with a sustained volume envelope and a looping pan envelope
  bass    a saw bass
  drums   kick, snare and hi-hat, the last two made from noise
and a drum fill played three times by a pattern loop (E6x), a slower bridge (tempo F64)
and the tempo set back when the song loops (F7D). Everything is generated, so the file is ours
to ship. Run from anywhere: python3 tools/demo/make_demo_xm.py
"""
import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "demo", "DEMO.XM")

CHANNELS = 6
LEAD_CH, ARP_CH, PAD_CH, BASS_CH, DRUM_CH, HAT_CH = range(CHANNELS)
NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
KEY_OFF = 97
RATE = 8363  # the rate at which a sample plays at C-4


def note(name):
    """"A-4" -> the XM note number (C-0 is 1)."""
    return int(name[2]) * 12 + NAMES.index(name[:2]) + 1


# --- samples ---------------------------------------------------------------------------
def cycle(fn, length=32, amplitude=100):
    """One period: a 32-sample cycle played at C-4 sounds C-4 (8363 / 32 Hz)."""
    return [int(round(amplitude * fn(2 * math.pi * i / length))) for i in range(length)]


def harmonics(weights):
    return lambda x: sum(w * math.sin((k + 1) * x) for k, w in enumerate(weights))


def lead_wave():  # a rounded pulse: odd and a little even harmonics
    return cycle(harmonics([0.7, 0.12, 0.25, 0.06, 0.12, 0.0, 0.06]), 32, 105)


def arp_wave():  # a square with its edges softened
    return cycle(harmonics([0.8, 0, 0.27, 0, 0.16, 0, 0.11]), 32, 100)


def pad_wave():
    return cycle(harmonics([0.55, 0.3, 0.15, 0.1, 0.05]), 32, 95)


def bass_wave():  # a saw, band-limited to keep the low notes clean
    return cycle(harmonics([0.6 / k * (1 if k % 2 else -1) for k in range(1, 9)]), 32, 110)


def kick():
    out, phase = [], 0.0
    rng = random.Random(3)
    for i in range(2600):
        f = 45 + 140 * math.exp(-i / 260)
        phase += 2 * math.pi * f / RATE
        click = rng.uniform(-1, 1) * math.exp(-i / 25)
        out.append(int(round(118 * (math.sin(phase) * math.exp(-i / 1000) + 0.3 * click))))
    return out


def snare():
    rng = random.Random(5)
    out, phase = [], 0.0
    for i in range(3200):
        phase += 2 * math.pi * 185 / RATE
        tone = math.sin(phase) * math.exp(-i / 300)
        noise = rng.uniform(-1, 1) * math.exp(-i / 700)
        out.append(int(round(100 * (0.45 * tone + 0.75 * noise))))
    return out


def hat():
    rng = random.Random(7)
    out, previous = [], 0.0
    for i in range(1100):
        n = rng.uniform(-1, 1)
        out.append(int(round(85 * (n - previous) / 2 * math.exp(-i / 160))))  # high-passed
        previous = n
    return out


def sample(data, name, loop=False, volume=64, relative=0, pan=128):
    return dict(data=data, name=name, loop=loop, volume=volume, relative=relative, pan=pan)


def envelope(points, sustain=None, loop=None):
    """Points (tick, value); sustain: a point index; loop: (first, last) point indices."""
    return dict(points=points, sustain=sustain, loop=loop)


def instrument(name, smp, volume_env=None, pan_env=None, fadeout=0, vibrato=(0, 0, 0, 0)):
    return dict(name=name, samples=[smp], venv=volume_env, penv=pan_env, fadeout=fadeout,
                vibrato=vibrato)


INSTRUMENTS = [
    instrument("lead", sample(lead_wave(), "lead pulse", loop=True, volume=48),
               volume_env=envelope([(0, 0), (3, 64), (14, 46), (60, 38)], sustain=3),
               fadeout=0x280),
    instrument("arp", sample(arp_wave(), "arp square", loop=True, volume=40),
               volume_env=envelope([(0, 64), (4, 40), (14, 16), (30, 0)])),
    instrument("pad", sample(pad_wave(), "pad cycle", loop=True, volume=34),
               volume_env=envelope([(0, 0), (40, 60), (80, 48)], sustain=2),
               pan_env=envelope([(0, 32), (48, 12), (144, 52), (192, 32)], loop=(0, 3)),
               fadeout=0x180),
    instrument("bass", sample(bass_wave(), "bass saw", loop=True, volume=58),
               volume_env=envelope([(0, 64), (8, 48), (30, 36)], sustain=2), fadeout=0x800),
    instrument("kick", sample(kick(), "kick")),
    instrument("snare", sample(snare(), "snare noise", volume=50)),
    instrument("hat", sample(hat(), "hat noise", volume=36)),
]
LEAD, ARP, PAD, BASS, KICK, SNARE, HAT = range(1, len(INSTRUMENTS) + 1)

# --- the score -------------------------------------------------------------------------
# Bars of 16 rows (a row is a sixteenth note). Chords: root, arpeggio parameter, pad note.
CHORDS = [("D-", 0x37, "F-4"), ("A#", 0x47, "D-4"), ("F-", 0x47, "A-4"), ("C-", 0x47, "E-4")]
VIBRATO = (0x4, 0x46)
TONE_PORTA = 0x3

# Lead lines: per bar, (row, note, effect) with effect None, "vib" (vibrato from two rows
# after the note to the next note) or "porta" (slide from the sounding note).
VERSE_A = [
    [(0, "A-4", "vib"), (8, "F-4", None), (10, "G-4", None), (12, "A-4", None)],
    [(0, "D-5", "vib"), (8, "C-5", None), (10, "A#4", None), (12, "A-4", None)],
    [(0, "C-5", "vib"), (6, "A-4", None), (8, "F-4", None), (12, "A-4", None)],
    [(0, "G-4", "vib"), (12, "E-4", None), (15, KEY_OFF, None)],
]
VERSE_B = [
    [(0, "D-5", None), (4, "F-5", "porta"), (12, "E-5", "porta")],
    [(0, "D-5", "porta"), (8, "F-5", None), (12, "D-5", "porta")],
    [(0, "C-5", "porta"), (4, "A-5", "porta"), (10, "G-5", "porta"), (12, "F-5", "porta")],
    [(0, "E-5", "vib"), (8, "G-5", "porta"), (14, KEY_OFF, None)],
]
BRIDGE = [
    [(0, "F-5", "vib")],
    [(0, "D-5", "vib"), (8, "F-5", "porta")],
    [(0, "A-5", "vib"), (8, "G-5", "porta")],
    [(0, "E-5", "vib"), (12, KEY_OFF, None)],
]


def empty(rows=64):
    return [[None] * CHANNELS for _ in range(rows)]


def put(rows, r, ch, **cell):
    rows[r][ch] = dict(rows[r][ch] or {}, **cell)


def lead(rows, base, line):
    events = sorted(line)
    for k, (r, n, fx) in enumerate(events):
        end = events[k + 1][0] if k + 1 < len(events) else 16
        if n == KEY_OFF:
            put(rows, base + r, LEAD_CH, note=KEY_OFF)
            continue
        if fx == "porta":
            put(rows, base + r, LEAD_CH, note=note(n), fx=(TONE_PORTA, 0x20))
            for rr in range(r + 1, min(r + 3, end)):  # keep sliding until it arrives
                put(rows, base + rr, LEAD_CH, fx=(TONE_PORTA, 0))
        else:
            put(rows, base + r, LEAD_CH, note=note(n), inst=LEAD)
        if fx == "vib":
            for rr in range(r + 2, end):
                put(rows, base + rr, LEAD_CH, fx=VIBRATO)


def arpeggio(rows, base, chord, steps=(0, 8)):
    root, arp, _ = chord
    for s in steps:
        put(rows, base + s, ARP_CH, note=note(root + "5"), inst=ARP, fx=(0x0, arp))
        for r in range(s + 1, s + 8):
            put(rows, base + r, ARP_CH, fx=(0x0, arp))


def pad(rows, base, chord):
    put(rows, base, PAD_CH, note=note(chord[2]), inst=PAD)


def bass(rows, base, chord, busy=True):
    root = chord[0]
    hits = [(0, "2"), (3, "2"), (6, "3"), (8, "2"), (11, "2"), (14, "3")] if busy else [(0, "2"), (8, "2")]
    for r, octave in hits:
        put(rows, base + r, BASS_CH, note=note(root + octave), inst=BASS)


def drums(rows, base, kick_rows=(0, 6, 8), snare_rows=(4, 12), hats=True):
    for r in kick_rows:
        put(rows, base + r, DRUM_CH, note=note("C-4"), inst=KICK)
    for r in snare_rows:
        put(rows, base + r, DRUM_CH, note=note("C-4"), inst=SNARE)
    if hats:
        for r in range(0, 16, 2):
            put(rows, base + r, HAT_CH, note=note("C-5"), inst=HAT, vol=0x10 + (40 if r % 4 else 24))


def intro():
    rows = empty()
    put(rows, 0, HAT_CH, fx=(0xF, 6))  # speed 6
    put(rows, 0, DRUM_CH, fx=(0xF, 125))  # tempo 125: a row is 0.12 s
    for bar in range(4):
        chord, base = CHORDS[bar], bar * 16
        pad(rows, base, chord)
        bass(rows, base, chord, busy=bar >= 2)
        if bar >= 1:
            for r in range(0, 16, 2):
                put(rows, base + r, HAT_CH, note=note("C-5"), inst=HAT, vol=0x10 + (40 if r % 4 else 20))
        if bar >= 2:
            drums(rows, base, snare_rows=(4, 12) if bar == 3 else (), hats=False)
    return rows


def verse(line):
    rows = empty()
    put(rows, 0, HAT_CH, fx=(0xF, 125))  # the tempo again: the song loops back here
    for bar in range(4):
        chord, base = CHORDS[bar], bar * 16
        pad(rows, base, chord)
        bass(rows, base, chord)
        drums(rows, base)
        arpeggio(rows, base, chord)
        lead(rows, base, line[bar])
    return rows


def fill():
    """A bar of snare fill looped three times (E60 ... E62), then a verse's last three bars."""
    rows = empty()
    base = 0
    put(rows, base, PAD_CH, note=note("F-4"), inst=PAD)
    bass(rows, base, CHORDS[0], busy=False)
    for r in range(0, 16, 2):
        put(rows, base + r, DRUM_CH, note=note("C-4"), inst=SNARE, vol=0x10 + 24 + r * 2)
    put(rows, 0, DRUM_CH, note=note("C-4"), inst=KICK)
    put(rows, 0, HAT_CH, fx=(0xE, 0x60))  # loop start
    put(rows, 15, HAT_CH, fx=(0xE, 0x62))  # back to it twice more
    arpeggio(rows, base, CHORDS[0], steps=(0,))
    for bar in range(1, 4):
        chord, base = CHORDS[bar], bar * 16
        pad(rows, base, chord)
        bass(rows, base, chord)
        drums(rows, base)
        arpeggio(rows, base, chord)
        lead(rows, base, VERSE_A[bar])
    return rows


def bridge():
    """Slower (tempo 100): pad, arpeggios, a singing lead, half-time drums."""
    rows = empty()
    put(rows, 0, HAT_CH, fx=(0xF, 100))
    for bar in range(4):
        chord, base = CHORDS[(bar + 1) % 4], bar * 16
        pad(rows, base, chord)
        bass(rows, base, chord, busy=False)
        arpeggio(rows, base, chord)
        drums(rows, base, kick_rows=(0,), snare_rows=(8,), hats=bar % 2 == 1)
        lead(rows, base, BRIDGE[bar])
    return rows


PATTERNS = [intro(), verse(VERSE_A), verse(VERSE_B), fill(), bridge()]
ORDERS = [0, 1, 2, 3, 4, 1, 2]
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
            for bit, key in ((1, "note"), (2, "inst"), (4, "vol")):
                if key in cell:
                    mask |= bit
                    fields.append(cell[key])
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


def envelope_fields(env):
    """The 12 points, and the count, sustain, loop start, loop end and type of one envelope."""
    points = env["points"] if env else []
    data = b"".join(u16(x) + u16(y) for x, y in points) + bytes(4 * (12 - len(points)))
    kind = 0
    if env:
        kind = 1 | (2 if env["sustain"] is not None else 0) | (4 if env["loop"] else 0)
    loop = env["loop"] if env and env["loop"] else (0, 0)
    sustain = env["sustain"] if env and env["sustain"] is not None else 0
    return data, len(points), sustain, loop, kind


def pack_instrument(ins):
    vdata, vcount, vsus, vloop, vtype = envelope_fields(ins["venv"])
    pdata, pcount, psus, ploop, ptype = envelope_fields(ins["penv"])
    head = bytearray()
    head += text(ins["name"], 22) + u8(0) + u16(len(ins["samples"])) + u32(40)
    head += bytes(96)  # every note plays sample 0
    head += vdata + pdata
    head += u8(vcount) + u8(pcount)
    head += u8(vsus) + u8(vloop[0]) + u8(vloop[1]) + u8(psus) + u8(ploop[0]) + u8(ploop[1])
    head += u8(vtype) + u8(ptype)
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
    header = text("Extended Module: ", 17) + text("Night Bus", 20) + b"\x1a"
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
