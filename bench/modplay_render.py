#!/usr/bin/env python3
"""modplay's costs: --render speed as a multiple of real time and the peak memory of the
process, for a busy 4-channel MOD and a busy 32-channel XM written here (and any modules
given on the command line, e.g. from the corpus); then, when tmux is there, the processor
time of live play with the status display (silent, --audio none) over ten seconds.

Run after a Release build:  python3 bench/modplay_render.py [MODULE...]
The modplay binary is build/release/tools/modplay/modplay unless $MODPLAY names another.
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import corpus

MODPLAY = corpus.MODPLAY
PATTERNS = 16  # of 64 rows at speed 6, tempo 125: 2 minutes 3 seconds of music


def text(s, n):
    return s.encode("ascii")[:n].ljust(n, b"\0")


# --- a busy 4-channel MOD: a note on every channel every other row, with effects ---------
def busy_mod(count=PATTERNS):
    periods = [428, 381, 339, 320, 285, 254, 226, 214]
    samples = bytearray()
    headers = bytearray()
    for i in range(31):
        if i < 4:
            data = bytes((int(100 * math.sin(2 * math.pi * k / (16 + 8 * i))) & 0xFF)
                         for k in range(2048))
            headers += text("wave %d" % i, 22) + struct.pack(">HBBHH", len(data) // 2, 0, 64, 0,
                                                             len(data) // 2)
            samples += data
        else:
            headers += text("", 22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    effects = [(0x0, 0x37), (0x4, 0x46), (0xA, 0x02), (0x1, 0x02)]
    patterns = bytearray()
    for p in range(count):
        for row in range(64):
            for ch in range(4):
                if row % 2 == 0:
                    period, sample = periods[(row // 2 + ch + p) % 8], ch + 1
                else:
                    period, sample = 0, 0
                cmd, param = effects[(ch + row // 8) % 4]
                patterns += struct.pack(">BBBB", (sample & 0xF0) | (period >> 8), period & 0xFF,
                                        ((sample & 0x0F) << 4) | cmd, param)
    orders = bytes(range(count)).ljust(128, b"\0")
    return (text("busy mod", 20) + headers + bytes([count, 0x7F]) + orders + b"M.K." +
            patterns + samples)


# --- a busy 32-channel XM: 16-bit looped samples on every voice ---------------------------
def busy_xm(channels=32, patterns=PATTERNS):
    notes = [49, 52, 56, 59, 61, 64, 68, 71]
    pattern_data = []
    for p in range(patterns):
        data = bytearray()
        for row in range(64):
            for ch in range(channels):
                fx = [(0x4, 0x34), (0xA, 0x01), (0x0, 0x47), (0x7, 0x24)][(ch + row // 16) % 4]
                if row % 4 == ch % 4:
                    data += bytes([0x80 | 1 | 2 | 8 | 16, notes[(row + ch + p) % 8], ch % 8 + 1,
                                   fx[0], fx[1]])
                else:
                    data += bytes([0x80 | 8 | 16, fx[0], fx[1]])
        pattern_data.append(struct.pack("<IBHH", 9, 0, 64, len(data)) + bytes(data))
    instruments = bytearray()
    for i in range(8):
        frames = 1024 + 256 * i
        wave = [int(12000 * math.sin(2 * math.pi * k / (32 + 4 * i))) for k in range(frames)]
        delta, last = bytearray(), 0
        for v in wave:
            delta += struct.pack("<h", (v - last + 32768) % 65536 - 32768)
            last = v
        head = text("tone %d" % i, 22) + struct.pack("<BHI", 0, 1, 40) + bytes(96)
        head += bytes(48) + bytes(48) + bytes(10) + bytes(4) + struct.pack("<H", 0) + bytes(22)
        instruments += struct.pack("<I", len(head) + 4) + head
        instruments += struct.pack("<IIIBbBBbB", len(delta), 0, len(delta), 48, 0, 1 | 16, 128,
                                   0, 0) + text("tone", 22) + delta
    header = text("Extended Module: ", 17) + text("busy xm", 20) + b"\x1a" + text("bench", 20)
    header += struct.pack("<HIHHHHHHH", 0x0104, 276, patterns, 0, channels, patterns, 8, 1, 6)
    header += struct.pack("<H", 125) + bytes(range(patterns)).ljust(256, b"\0")
    return header + b"".join(pattern_data) + instruments


def private_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            fields = dict(re.findall(r"^(\w+):\s+(\d+) kB", f.read(), re.M))
        return int(fields.get("Private_Clean", 0)) + int(fields.get("Private_Dirty", 0))
    except OSError:
        return 0


def render(module, out):
    start = time.monotonic()
    child = subprocess.Popen([MODPLAY, "--render", out, module], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    private = 0
    while child.poll() is None:
        private = max(private, private_kb(child.pid))
        time.sleep(0.002)
    wall = time.monotonic() - start
    report = child.stdout.read()
    if child.returncode != 0:
        return "failed: " + child.stderr.read().strip()
    match = re.search(r"rendered ([\d.]+) s .* in ([\d.]+) s, (\d+) times", report)
    music = float(match.group(1)) if match else 0.0
    return music, wall, private, report.strip()


def rss_of(module, out):
    """Peak resident memory of a whole render, from the kernel's own count."""
    return corpus.run([MODPLAY, "--render", out, module], rss=True)[2]


def live_cpu(module, seconds=10):
    if shutil.which("tmux") is None:
        return None
    sock = "modplay-bench-%d" % os.getpid()
    pidfile = os.path.join(tempfile.gettempdir(), sock + ".pid")
    tmux = ["tmux", "-L", sock]
    subprocess.run(tmux + ["new-session", "-d", "-x", "100", "-y", "30",
                           "sh -c 'echo $$ > %s; exec %s --audio none %s'" %
                           (pidfile, MODPLAY, module)], check=True)
    try:
        time.sleep(1.0)
        with open(pidfile) as f:
            pid = int(f.read())
        tick = os.sysconf("SC_CLK_TCK")

        def cpu():
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / tick

        before, t0 = cpu(), time.monotonic()
        time.sleep(seconds)
        used, wall = cpu() - before, time.monotonic() - t0
        subprocess.run(tmux + ["send-keys", "q"])
        time.sleep(0.5)
        return 100.0 * used / wall
    finally:
        subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        if os.path.exists(pidfile):
            os.remove(pidfile)


def main():
    if not os.access(MODPLAY, os.X_OK):
        sys.exit("no modplay at %s: build the Release tree first (or set $MODPLAY)" % MODPLAY)
    work = tempfile.mkdtemp(prefix="modplay-bench-")
    try:
        modules = []
        for name, data in (("busy4.mod", busy_mod()), ("busy32.xm", busy_xm())):
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(data)
            modules.append(path)
        modules += sys.argv[1:]
        out = os.path.join(work, "out.wav")
        print("%-28s %9s %8s %10s %12s %12s" % ("module", "music s", "wall s", "x real", "peak RSS MB",
                                                  "private MB"))
        for m in modules:
            r = render(m, out)
            if isinstance(r, str):
                print("%-28s %s" % (os.path.basename(m), r))
                continue
            music, wall, private, _ = r
            rss = rss_of(m, out)
            print("%-28s %9.1f %8.3f %10.0f %12.1f %12.1f" % (os.path.basename(m), music, wall,
                                                             music / wall, rss / 1024,
                                                             private / 1024))
        cpu = live_cpu(modules[1])
        if cpu is not None:
            print("live play of busy32.xm with the status display, silent: %.2f%% of a core" % cpu)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
