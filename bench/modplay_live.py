#!/usr/bin/env python3
"""modplay live, as a user meets it: the time from the program's start until the song plays
and until its length is known, a jump to 4:00 (--start 240) in a song of five minutes, and
the share of a core live play takes with each view of the display shown. modplay runs in a
terminal under tmux with --stats (which reports the first three), silent (--audio none) and
through SDL's dummy sound device.

The songs: the busy 4-channel MOD and 32-channel XM of modplay_render.py made five minutes
long, and any MODULE given (five minutes or longer for the jump).

Run after a Release build:  python3 bench/modplay_live.py [--seconds N] [MODULE...]
The modplay binary is build/release/tools/modplay/modplay unless $MODPLAY names another.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import corpus
import modplay_render

MODPLAY = corpus.MODPLAY
FIVE_MINUTES = 40  # patterns of 64 rows at speed 6: 5 minutes 7 seconds

VIEWS = [("channels", None), ("pattern", "Tab"), ("instruments", "i"), ("help", "h")]


class Live:
    """modplay in a tmux pane of its own; its stderr (the --stats line) kept in a file."""

    def __init__(self, work, args, env=""):
        self.sock = "modplay-live-%d" % os.getpid()
        self.err = os.path.join(work, "err.txt")
        self.pid = os.path.join(work, "pid")
        for f in (self.err, self.pid):
            if os.path.exists(f):
                os.remove(f)
        self.tmux = ["tmux", "-L", self.sock]
        command = "sh -c 'echo $$ > %s; exec env %s %s --stats %s 2> %s'" % (
            self.pid, env, MODPLAY, " ".join(args), self.err)
        subprocess.run(self.tmux + ["new-session", "-d", "-x", "100", "-y", "30", command],
                       check=True)
        for _ in range(100):
            if os.path.exists(self.pid) and open(self.pid).read().strip():
                break
            time.sleep(0.02)
        self.process = int(open(self.pid).read())

    def keys(self, *keys):
        subprocess.run(self.tmux + ["send-keys"] + list(keys))

    def cpu(self):
        tick = os.sysconf("SC_CLK_TCK")
        with open("/proc/%d/stat" % self.process) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / tick

    def quit(self):
        self.keys("q")
        for _ in range(100):
            if not os.path.exists("/proc/%d" % self.process):
                break
            time.sleep(0.05)
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        return open(self.err).read() if os.path.exists(self.err) else ""


def stats(text):
    def ms(pattern):
        m = re.search(pattern, text)
        return int(m.group(1)) if m else None
    return {"start": ms(r"playing (\d+) ms after the start"),
            "length": ms(r"the length known (\d+) ms after"),
            "seek": ms(r"the longest (\d+) ms")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=5, help="each view's run (default 5)")
    parser.add_argument("modules", nargs="*")
    a = parser.parse_args()
    if not os.access(MODPLAY, os.X_OK):
        sys.exit("no modplay at %s: build the Release tree first (or set $MODPLAY)" % MODPLAY)
    if shutil.which("tmux") is None:
        sys.exit("needs tmux")
    work = tempfile.mkdtemp(prefix="modplay-live-")
    try:
        modules = []
        for name, data in (("busy4.mod", modplay_render.busy_mod(FIVE_MINUTES)),
                           ("busy32.xm", modplay_render.busy_xm(patterns=FIVE_MINUTES))):
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(data)
            modules.append(path)
        modules += a.modules
        for audio, env in (("silent", ""), ("SDL dummy", "SDL_AUDIODRIVER=dummy")):
            flags = "--audio none" if audio == "silent" else ""
            print("%s:" % audio)
            print("  %-40s %9s %9s %12s  %s" % ("module", "start ms", "length ms", "to 4:00 ms",
                                                 "% of a core: " + ", ".join(v for v, _ in VIEWS)))
            for m in modules:
                live = Live(work, [flags, m], env)
                time.sleep(1.0)
                shares = []
                for _, key in VIEWS:
                    if key:
                        live.keys(key)
                    time.sleep(0.5)
                    before, t0 = live.cpu(), time.monotonic()
                    time.sleep(a.seconds)
                    shares.append(100.0 * (live.cpu() - before) / (time.monotonic() - t0))
                    if key in ("i", "h"):
                        live.keys(key)  # back to where the next view starts from
                first = stats(live.quit())
                live = Live(work, [flags, "--start", "240", m], env)
                time.sleep(1.5)
                seek = stats(live.quit())["seek"]
                print("  %-40s %9s %9s %12s  %s" % (
                    corpus.short_name(m), first["start"], first["length"], seek,
                    ", ".join("%.1f" % s for s in shares)))
        print("measured on %s" % corpus.machine())
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
