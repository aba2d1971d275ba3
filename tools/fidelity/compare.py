#!/usr/bin/python3
"""Where do two renders of a module part? Renders a MOD, S3M or XM with `modplay --render`
and with a reference player from Debian (openmpt123, 44.1 kHz, linear interpolation), used
as a measuring stick only, and compares what comes out:

- the whole song: the Pearson correlation of the loudness envelopes (RMS of the mono mix in
  50 ms windows, in dB, floored at -80 dB) over the first 60 s of music, at the best shift
  within 5 s (found to 5 ms) after stretching our time by the factor within 2% that fits best
  (our tick rate is a whole number of ticks a second, so a song runs a little fast or slow);
  the level difference in dB and the ratio of the spectral centroids;
- per 6 s window, at that same alignment: the correlation, both levels and both centroids;
- the spread (standard deviation, dB) of the reference's envelope: below about 3 dB the
  song is nearly level and its correlation says little;
- both renders' lengths: ours ends where the song first loops (or at 80 s), the reference's
  where that player says the song ends, or at 80 s; only the time both hold is compared;
- clicks in each render: a millisecond whose high frequencies (the RMS of the mono mix's
  second difference) stand 8 times above their median over the 100 ms around it, and at
  least at the level a step of 2% of full scale gives; ours alone where the reference's rise
  within 25 ms of the same moment stays below 3 times, listed with the row our timeline
  plays then.

  tools/fidelity/compare.py MODULE...           one summary line a module, then its windows
  tools/fidelity/compare.py --summary MODULE... one line a module and the median
  tools/fidelity/compare.py --corpus            every MOD, S3M and XM of the corpus
  tools/fidelity/compare.py --channels MODULE   every channel alone, in both players
  ... --mod-clock pc|pal|ntsc                   the clock of modplay's MOD periods: pal (the
                                                default) as the reference tunes MODs

In the per-channel mode modplay plays the module with every channel but one muted
(`--solo N`, the player's own channel mute), and the reference player, which cannot mute,
plays a copy of the module in which every channel but that one has lost its notes,
instruments and volume column (the effects stay, so the song keeps its speed, tempo, jumps
and global volume); the channel that correlates worst, or whose level parts most, is where
to look. (A copy would not do for modplay: its amplification and the card's rate follow the
channels the song uses.)

Needs openmpt123 and python3-numpy (tools/fidelity/setup_reference.sh installs both) and a
Release build of modplay ($MODPLAY names another). The reference player is never linked into
the program and no test runs it.
"""
import argparse
import concurrent.futures
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODPLAY = os.environ.get("MODPLAY", os.path.join(ROOT, "build/release/tools/modplay/modplay"))
REFERENCE = "openmpt123"
CORPUS = os.environ.get("CORPUS", os.path.expanduser("~/.cache/module-corpus"))
RATE = 44100
FRAME = 0.05  # seconds of one loudness value
SPAN = 60.0  # seconds of music compared
MAX_SHIFT = 5.0
MAX_STRETCH = 0.02
HOP = 0.005  # our envelope's step (whole samples), so the shift is found to 5 ms, not a frame
WINDOW = 6.0
FLOOR_DB = -80.0
SILENT_DB = -70.0  # a channel below this in both players counts as silent
# Clicks: a 1 ms frame whose high frequencies (RMS of the second difference of the mono mix)
# stand CLICK_RATIO times above their median over the 100 ms around it, and above CLICK_FLOOR
# (a step of about 0.02 of full scale); hits closer than CLICK_GAP count once. One of ours is
# ours alone when the reference rises no more than CLICK_QUIET times within CLICK_NEAR of it.
CLICK_FRAME = 0.001
CLICK_AROUND = 50  # frames each side
CLICK_RATIO = 8.0
CLICK_QUIET = 3.0
CLICK_FLOOR = 0.005
CLICK_GAP = 0.020
CLICK_NEAR = 0.025

try:
    import numpy as np
except ImportError:
    np = None


def missing_tools():
    missing = []
    if np is None:
        missing.append("python3-numpy (for %s)" % sys.executable)
    if shutil.which(REFERENCE) is None:
        missing.append("the reference player %s (Debian package openmpt123)" % REFERENCE)
    if not os.access(MODPLAY, os.X_OK):
        missing.append("modplay at %s (build Release first)" % MODPLAY)
    return missing


# --- rendering ---------------------------------------------------------------------------
# The Amiga clock MOD periods count in modplay (--mod-clock): openmpt123 tunes MODs by the
# PAL Amiga's, modplay by default 15.8 cents higher, by the PC's 14317456 Hz.
MOD_CLOCK = "pal"


def ours_options(module):
    if MOD_CLOCK == "pc" or format_of(module) != "MOD":
        return []  # modplay's own default
    return ["--mod-clock", MOD_CLOCK]


def render_ours(module, out, solo=None):
    only = ["--solo", str(solo + 1)] if solo is not None else []
    r = subprocess.run([MODPLAY, "--render", out, "--rate", str(RATE), "--seconds",
                        str(int(SPAN + 2 * MAX_SHIFT + 10))] + ours_options(module) + only +
                       [module],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise RuntimeError("modplay: " + (r.stderr.strip() or "exit %d" % r.returncode))


def render_reference(module, out):
    r = subprocess.run([REFERENCE, "--batch", "-q", "--samplerate", str(RATE), "--filter", "2",
                        "--no-float", "--end-time", str(int(SPAN + 2 * MAX_SHIFT + 10)),
                        "--force", "-o", out, "--", module],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0 or not os.path.exists(out):
        raise RuntimeError(REFERENCE + ": " + (r.stderr.strip() or "exit %d" % r.returncode))


def read_mono(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise RuntimeError("%s: not 16-bit" % path)
        rate, channels = w.getframerate(), w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
    data = data.reshape(-1, channels).mean(axis=1) / 32768.0
    return data, rate


# --- measures ----------------------------------------------------------------------------
def loudness(x, rate, hop=FRAME):
    """RMS in dB of 50 ms windows starting every `hop` seconds (rounded to whole samples:
    hop_seconds says how long the step really is)."""
    n, h = int(FRAME * rate), int(round(hop * rate))
    if len(x) < n:
        return np.full(1, FLOOR_DB)
    power = np.concatenate(([0.0], np.cumsum(x * x)))
    starts = np.arange(0, len(x) - n + 1, h)
    rms = np.sqrt(np.maximum(power[starts + n] - power[starts], 0) / n)
    return np.maximum(20 * np.log10(np.maximum(rms, 1e-12)), FLOOR_DB)


def centroids(x, rate):
    """Per 50 ms frame: the spectral centroid (Hz) and the frame's energy as its weight."""
    n = int(FRAME * rate)
    frames = len(x) // n
    blocks = x[:frames * n].reshape(frames, n) * np.hanning(n)
    spectrum = np.abs(np.fft.rfft(blocks, axis=1))
    freqs = np.fft.rfftfreq(n, 1.0 / rate)
    total = spectrum.sum(axis=1)
    c = np.where(total > 0, (spectrum * freqs).sum(axis=1) / np.maximum(total, 1e-30), 0.0)
    return c, (blocks ** 2).sum(axis=1)


def click_scores(x, rate):
    """Per CLICK_FRAME of the mono mix: the RMS of its second difference (what a step or a
    sudden kink puts into the high frequencies) and that over its median in the frames
    around. 100 ms of silence go before the first frame, so a song that starts loud starts
    from silence here too."""
    x = np.concatenate((np.zeros(int(0.1 * rate)), x))
    d2 = x[2:] - 2 * x[1:-1] + x[:-2]
    n = int(CLICK_FRAME * rate)
    frames = len(d2) // n
    e = np.sqrt((d2[:frames * n].reshape(frames, n) ** 2).mean(axis=1))
    base = np.median(np.lib.stride_tricks.sliding_window_view(
        np.pad(e, CLICK_AROUND, mode="edge"), 2 * CLICK_AROUND + 1), axis=1)
    skip = int(round(0.1 / (n / rate)))
    return (e / np.maximum(base, 1e-9))[skip:], e[skip:], n / rate


def click_times(score, e, step):
    hits = np.nonzero((score > CLICK_RATIO) & (e > CLICK_FLOOR))[0]
    out = []
    for h in hits:
        if not out or (h - out[-1]) * step > CLICK_GAP:
            out.append(h)
    return np.array(out, dtype=float) * step


def pearson(a, b):
    a = a - a.mean()
    b = b - b.mean()
    d = np.sqrt((a * a).sum() * (b * b).sum())
    return float((a * b).sum() / d) if d > 0 else (1.0 if not a.any() and not b.any() else 0.0)


def first_music(env):
    above = np.nonzero(env > FLOOR_DB + 20)[0]
    return int(above[0]) if len(above) else 0


def hop_seconds(rate):
    return int(round(HOP * rate)) / rate


def aligned(ours_fine, start, span, factor, shift, hop):
    """Our envelope (at `hop` seconds) at the times of reference frames start.. start + span:
    reference time t is our time t * factor + shift; and which of them our render holds."""
    t = np.arange(start, start + span) * FRAME * factor + shift
    idx = np.rint(t / hop).astype(int)
    inside = (idx >= 0) & (idx < len(ours_fine))
    return np.where(inside, ours_fine[np.clip(idx, 0, len(ours_fine) - 1)], FLOOR_DB), t, inside


def align(ours_fine, ref, hop):
    """Best (correlation, stretch, shift in seconds) of ours against ref's first 60 s: a
    search by frames, then around its best by 5 ms and half the stretch step."""
    start = first_music(ref)
    # Our render ends where the song first loops, the reference's where it says the song
    # ends, which may be later: compare only the time both hold (the lengths are reported).
    ours_frames = int((len(ours_fine) - 1) * hop / FRAME)
    span = max(1, min(int(SPAN / FRAME), len(ref) - start, ours_frames - start))
    target = ref[start:start + span]

    def score(factor, shift):
        seg, _, inside = aligned(ours_fine, start, span, factor, shift, hop)
        # Frames beyond either end of our render are left out, up to a tenth.
        if inside.mean() < 0.9:
            return -2.0
        return pearson(seg[inside], target[inside])

    steps = int(round(MAX_SHIFT / FRAME))
    coarse = sorted(((score(f, sh), float(f), float(sh))
                     for f in np.arange(1 - MAX_STRETCH, 1 + MAX_STRETCH + 1e-9, 0.001)
                     for sh in np.arange(-steps, steps + 1) * FRAME), reverse=True)
    # A repeating song fits at several shifts, and at whole frames the right one can lose to
    # another that happens to fall on a frame: refine the best few distinct shifts. The frame
    # search also trades stretch against shift, so look a few stretch steps to either side.
    best, tried = (-2.0, 1.0, 0.0), []
    for _, f0, s0 in coarse:
        if len(tried) == 4:
            break
        if any(abs(s0 - s1) < 0.2 for s1 in tried):
            continue
        tried.append(s0)
        for f in np.clip(f0 + np.arange(-6, 7) * 0.0005, 1 - MAX_STRETCH, 1 + MAX_STRETCH):
            for sh in np.clip(s0 + np.arange(-30, 31) * hop, -MAX_SHIFT, MAX_SHIFT):
                r = score(f, sh)
                if r > best[0]:
                    best = (r, float(f), float(sh))
    return best, start, span


def compare_files(ours_wav, ref_wav):
    x, rx = read_mono(ours_wav)
    y, ry = read_mono(ref_wav)
    hop = hop_seconds(rx)
    eo, er = loudness(x, rx, HOP), loudness(y, ry)
    (r, factor, shift), start, span = align(eo, er, hop)
    co, wo = centroids(x, rx)
    cr, wr = centroids(y, ry)
    seg, t, inside = aligned(eo, start, span, factor, shift, hop)
    near = np.clip(np.rint(t / FRAME).astype(int), 0, len(co) - 1)
    target = er[start:start + span]
    ref_frames = np.arange(start, start + span)
    seg, target, near, ref_frames = seg[inside], target[inside], near[inside], ref_frames[inside]
    span = len(seg)

    def level(env):
        return 10 * np.log10(np.mean(10 ** (env / 10)))

    def centroid(c, w):
        return float((c * w).sum() / w.sum()) if w.sum() > 0 else 0.0

    windows = []
    per = int(WINDOW / FRAME)
    for w0 in range(0, span - per // 2, per):
        sl = slice(w0, min(w0 + per, span))
        windows.append({
            "t": ref_frames[w0] * FRAME,
            "r": pearson(seg[sl], target[sl]),
            "level_ours": level(seg[sl]),
            "level_ref": level(target[sl]),
            "centroid_ours": centroid(co[near[sl]], wo[near[sl]]),
            "centroid_ref": centroid(cr[ref_frames[sl]], wr[ref_frames[sl]]),
        })
    # Clicks in the time both renders hold and the alignment compares: reference time t is
    # our time t * factor + shift.
    so, eo_c, step = click_scores(x, rx)
    sr, er_c, _ = click_scores(y, ry)
    first, last = ref_frames[0] * FRAME, (ref_frames[-1] + 1) * FRAME
    ours = click_times(so, eo_c, step)
    ours = ours[(ours >= first * factor + shift) & (ours < last * factor + shift)]
    ref = click_times(sr, er_c, step)
    ref = ref[(ref >= first) & (ref < last)]

    def reference_rise(t):
        u = (t - shift) / factor
        i0, i1 = max(int((u - CLICK_NEAR) / step), 0), max(int((u + CLICK_NEAR) / step) + 1, 0)
        return sr[i0:i1].max(initial=0.0)

    return {
        "clicks_ours": len(ours), "clicks_ref": len(ref),
        "clicks_alone": [float(t) for t in ours if reference_rise(t) < CLICK_QUIET],
        "r": r, "stretch": factor, "shift": shift, "start": start * FRAME,
        "length_ours": len(x) / rx, "length_ref": len(y) / ry,
        "spread": float(np.std(target)),
        "seconds": span * FRAME,
        "level_ours": level(seg), "level_ref": level(target),
        "centroid_ours": centroid(co[near], wo[near]),
        "centroid_ref": centroid(cr[ref_frames], wr[ref_frames]),
        "windows": windows,
    }


def rows_at(module, times):
    """The row our timeline plays at each time: (order as the file numbers it, pattern, row)."""
    r = subprocess.run([MODPLAY, "--timeline", "--seconds", str(int(SPAN + 2 * MAX_SHIFT + 10))]
                       + ours_options(module) + [module],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    rows = [line.split() for line in r.stdout.splitlines() if line and not line.startswith("#")]
    found = []
    for t in times:
        before = [row for row in rows if float(row[5]) <= t]
        found.append(tuple(int(v) for v in before[-1][:3]) if before else None)
    return found


def compare_module(module, work, solo=None):
    """Both renders of the module, or of its channel `solo` alone: ours mutes the other
    channels (so the song keeps its channel count, amplification and card rate), the
    reference plays a copy of the file without their notes."""
    base = os.path.join(work, os.path.basename(module))
    render_ours(module, base + ".ours.wav", solo)
    reference = module
    if solo is not None:
        with open(module, "rb") as f:
            reference = base + ".solo" + os.path.splitext(module)[1]
            with open(reference, "wb") as out:
                out.write(solo_copy(f.read(), solo)[0])
    render_reference(reference, base + ".ref.wav")
    m = compare_files(base + ".ours.wav", base + ".ref.wav")
    m["format"] = format_of(module)
    m["clicks_rows"] = rows_at(module, m["clicks_alone"]) if m["clicks_alone"] else []
    return m


# --- one channel alone -------------------------------------------------------------------
def solo_xm(data, keep):
    d = bytearray(data)
    header_size = struct.unpack_from("<I", d, 60)[0]
    channels, patterns = struct.unpack_from("<HH", d, 68)
    pos = 60 + header_size
    for _ in range(patterns):
        plen, _, rows, size = struct.unpack_from("<IBHH", d, pos)
        p, end = pos + plen, pos + plen + size
        ch = 0
        while p < end:
            b = d[p]
            if b & 0x80:
                p += 1
                fields = [(b >> i) & 1 for i in range(5)]
            else:
                fields = [1] * 5
            for i in range(5):
                if fields[i]:
                    if i < 3 and ch != keep:
                        d[p] = 0  # no note, no instrument, no volume column
                    p += 1
            ch = (ch + 1) % channels
        pos = end
    return bytes(d), channels


MOD_TAGS = {b"M.K.": 4, b"M!K!": 4, b"FLT4": 4, b"4CHN": 4, b"6CHN": 6, b"8CHN": 8,
            b"FLT8": 8, b"CD81": 8, b"OKTA": 8, b"OCTA": 8}


def solo_mod(data, keep):
    d = bytearray(data)
    tag = bytes(d[1080:1084])
    if tag in MOD_TAGS:
        channels, samples = MOD_TAGS[tag], 31
    elif tag[2:] in (b"CH", b"CN") and tag[:2].isdigit():
        channels, samples = int(tag[:2]), 31
    elif tag[1:] == b"CHN" and tag[:1].isdigit():
        channels, samples = int(tag[:1]), 31
    else:
        channels, samples = 4, 15
    orders_at = 20 + 30 * samples
    patterns = max(d[orders_at + 2:orders_at + 2 + 128]) + 1
    pos = orders_at + 2 + 128 + (4 if samples == 31 else 0)
    for cell in range(patterns * 64 * channels):
        if cell % channels != keep:
            at = pos + 4 * cell
            if at + 4 <= len(d):
                d[at] = 0
                d[at + 1] = 0
                d[at + 2] &= 0x0F  # the effect stays
    return bytes(d), channels


def solo_s3m(data, keep):
    d = bytearray(data)
    orders, instruments, patterns = struct.unpack_from("<HHH", d, 0x20)
    settings = d[0x40:0x60]
    used = [c for c in range(32) if settings[c] < 16]
    raw_keep = used[keep] if keep < len(used) else -1
    pointers = 0x60 + orders + 2 * instruments
    for i in range(patterns):
        para = struct.unpack_from("<H", d, pointers + 2 * i)[0]
        if para == 0:
            continue
        pos = para * 16
        size = struct.unpack_from("<H", d, pos)[0]
        p, end = pos + 2, pos + size
        while p < end and p < len(d):
            what = d[p]
            p += 1
            if what == 0:
                continue
            blank = (what & 31) != raw_keep
            if what & 32:
                if blank:
                    d[p], d[p + 1] = 255, 0
                p += 2
            if what & 64:
                if blank:
                    d[p] = 0
                p += 1
            if what & 128:
                p += 2
    return bytes(d), len(used)


def format_of(module):
    with open(module, "rb") as f:
        head = f.read(0x30)
    if head[:17] == b"Extended Module: ":
        return "XM"
    return "S3M" if head[0x2C:0x30] == b"SCRM" else "MOD"


def solo_copy(data, keep):
    if data[:17] == b"Extended Module: ":
        return solo_xm(data, keep)
    if data[0x2C:0x30] == b"SCRM":
        return solo_s3m(data, keep)
    return solo_mod(data, keep)


# --- reports -----------------------------------------------------------------------------
def summary_line(name, m):
    return ("%-40s r %.3f  stretch %.3f shift %+5.2f s  level %6.1f / %6.1f dB  "
            "centroid %5.0f / %5.0f Hz  length %5.1f / %5.1f s  spread %4.1f dB" %
            (name, m["r"], m["stretch"], m["shift"], m["level_ours"], m["level_ref"],
             m["centroid_ours"], m["centroid_ref"], m["length_ours"], m["length_ref"],
             m["spread"]) +
            "  clicks %d / %d, %d ours alone" %
            (m["clicks_ours"], m["clicks_ref"], len(m["clicks_alone"])))


def click_lines(m, most=12):
    """Where ours clicks and the reference does not: our time, and the row playing then."""
    places = []
    for t, row in zip(m["clicks_alone"], m.get("clicks_rows") or [None] * len(m["clicks_alone"])):
        places.append("%.3f s" % t + (" (order %d, pattern %d, row %d)" % row if row else ""))
    for i in range(0, min(len(places), most), 4):
        yield "    ours alone: " + "; ".join(places[i:i + 4])
    if len(places) > most:
        yield "    ... and %d more" % (len(places) - most)


def window_lines(m):
    yield "    window      r     level ours/ref   centroid ours/ref"
    for w in m["windows"]:
        yield ("    %5.1f s  %6.3f  %6.1f / %6.1f   %6.0f / %6.0f" %
               (w["t"], w["r"], w["level_ours"], w["level_ref"], w["centroid_ours"],
                w["centroid_ref"]))


def corpus_modules():
    found = []
    for root, _, files in os.walk(os.path.join(CORPUS, "modules")):
        for f in files:
            if f.lower().endswith((".mod", ".s3m", ".xm")):
                found.append(os.path.join(root, f))
    return sorted(found)


def short_name(module):
    return os.path.relpath(module, os.path.join(CORPUS, "modules")) \
        if module.startswith(CORPUS) else module


def run_many(modules, jobs, windows):
    results = {}
    with tempfile.TemporaryDirectory() as work:
        def one(i_module):
            i, module = i_module
            d = os.path.join(work, str(i))
            os.mkdir(d)
            try:
                return module, compare_module(module, d)
            except Exception as e:  # a module either player cannot play
                return module, str(e)
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for module, m in pool.map(one, enumerate(modules)):
                results[module] = m
    rs, failed = [], 0
    for module in modules:
        m = results[module]
        if isinstance(m, str):
            print("%-40s not compared: %s" % (short_name(module), m))
            failed += 1
            continue
        rs.append(m)
        print(summary_line(short_name(module), m))
        for line in click_lines(m):
            print(line)
        if windows:
            for line in window_lines(m):
                print(line)
    if rs:
        below = sum(1 for m in rs if m["r"] < 0.9)
        print("%d compared, median r %.3f, %d below 0.9" %
              (len(rs), statistics.median(m["r"] for m in rs), below))
        by_format = []
        for f in ("MOD", "S3M", "XM"):
            of = [m["r"] for m in rs if m["format"] == f]
            if of:
                by_format.append("%s %.3f (%d)" % (f, statistics.median(of), len(of)))
        print("median r by format: " + ", ".join(by_format))
        print("clicks: ours %d, the reference's %d; ours alone %d, in %d modules" %
              (sum(m["clicks_ours"] for m in rs), sum(m["clicks_ref"] for m in rs),
               sum(len(m["clicks_alone"]) for m in rs),
               sum(1 for m in rs if m["clicks_alone"])))
    return failed


def run_channels(module, jobs):
    with open(module, "rb") as f:
        data = f.read()
    _, channels = solo_copy(data, 0)
    with tempfile.TemporaryDirectory() as work:
        def one(c):
            d = os.path.join(work, str(c))
            os.mkdir(d)
            try:
                return c, compare_module(module, d, c)
            except Exception as e:
                return c, str(e)
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for c, m in pool.map(one, range(channels)):
                if isinstance(m, str):
                    print("channel %2d  not compared: %s" % (c + 1, m))
                elif m["level_ref"] < SILENT_DB and m["level_ours"] < SILENT_DB:
                    print("channel %2d  silent in both" % (c + 1))
                else:
                    worst = min(m["windows"], key=lambda w: w["r"]) if m["windows"] else None
                    print(summary_line("channel %2d" % (c + 1), m) +
                          ("  worst window %.0f s r %.3f" % (worst["t"], worst["r"])
                           if worst else ""))


def main():
    global MOD_CLOCK
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("modules", nargs="*")
    ap.add_argument("--corpus", action="store_true", help="every module of the corpus")
    ap.add_argument("--summary", action="store_true", help="no per-window lines")
    ap.add_argument("--channels", action="store_true", help="every channel alone")
    ap.add_argument("-j", "--jobs", type=int, default=4)
    ap.add_argument("--mod-clock", choices=("pc", "pal", "ntsc"), default=MOD_CLOCK,
                    help="the clock of modplay's MOD periods (default pal, as the reference)")
    args = ap.parse_args()
    MOD_CLOCK = args.mod_clock
    missing = missing_tools()
    if missing:
        print("compare.py: cannot compare, missing: " + "; ".join(missing), file=sys.stderr)
        print("compare.py: tools/fidelity/setup_reference.sh installs the Debian packages",
              file=sys.stderr)
        return 2
    modules = corpus_modules() if args.corpus else args.modules
    if not modules:
        ap.error("no module given")
    if any(format_of(m) == "MOD" for m in modules):
        print("# MODs: modplay --mod-clock %s%s" %
              (MOD_CLOCK, ", the PAL Amiga's clock, as %s tunes them" % REFERENCE
               if MOD_CLOCK == "pal" else ""))
    if args.channels:
        for module in modules:
            print(short_name(module))
            run_channels(module, args.jobs)
        return 0
    # 1 when a module could not be compared (either player failed on it).
    return 1 if run_many(modules, args.jobs, not (args.summary or args.corpus)) else 0


if __name__ == "__main__":
    sys.exit(main())
