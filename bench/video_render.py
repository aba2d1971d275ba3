#!/usr/bin/env python3
"""musicdisk's videos: a minute of the demo disk (the render's default session, 61 s with
the held credits) to .mp4, .mkv and .webm at 1440 x 800, each the best of a few runs taken in
turns: wall time and multiple of real time, processor time, peak resident memory and the
file's size; then the same on one core (taskset -c 0), where frames that did not change show
what they cost. The sound-only WAV render of the same run is the baseline.

Run after a Release build:  python3 bench/video_render.py [-r REPEATS] [--no-webm] [--markdown]
The musicdisk binary is build/release/host/musicdisk unless $MUSICDISK names another.
"""
import argparse
import os
import shutil
import time

import corpus

MUSICDISK = os.environ.get("MUSICDISK", os.path.join(corpus.ROOT, "build/release/host/musicdisk"))
DEMO = os.path.join(corpus.ROOT, "demo")
SESSION = 60 + 1  # the default minute and the held last screen


def render(path, one_core, extra=()):
    cmd = [MUSICDISK, "-C", DEMO, "--render", path] + list(extra)
    if one_core:
        cmd = ["taskset", "-c", "0"] + cmd
    start = time.monotonic()
    code, _, peak, cpu = corpus.run(cmd, rss=True)
    wall = time.monotonic() - start
    if code != 0:
        raise SystemExit("%s failed with %d" % (" ".join(cmd), code))
    return wall, cpu, peak, os.path.getsize(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-r", "--repeats", type=int, default=3)
    parser.add_argument("--no-webm", action="store_true", help="leave out VP9, the slowest")
    parser.add_argument("--markdown", action="store_true", help="a table for doc/videos.md")
    args = parser.parse_args()
    if not os.path.exists(MUSICDISK):
        raise SystemExit("no %s: build the Release tree first" % MUSICDISK)
    kinds = [("wav", ()), ("mp4", ()), ("mkv", ()), ("mp4 1440x1080", ("--video-size", "1440x1080"))]
    if not args.no_webm:
        kinds.append(("webm", ()))
    folder = corpus.scratch()
    rows = []
    try:
        for one_core in (False, True):
            if one_core and shutil.which("taskset") is None:
                break
            best = {}
            for _ in range(args.repeats):
                for name, extra in kinds:
                    path = os.path.join(folder, "demo." + name.split()[0])
                    r = render(path, one_core, extra)
                    if name not in best or r[0] < best[name][0]:
                        best[name] = r
            for name, _ in kinds:
                wall, cpu, peak, size = best[name]
                rows.append((name, "one core" if one_core else "all cores", wall, SESSION / wall,
                             cpu, peak / 1024, size / 1e6))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("machine: %s" % corpus.machine())
    if args.markdown:
        print("| file | cores | wall s | x real time | CPU s | peak MB | file MB |")
        print("|---|---|---:|---:|---:|---:|---:|")
        for r in rows:
            print("| %s | %s | %.2f | %.0f | %.2f | %.0f | %.1f |" % r)
    else:
        print("%-14s %-10s %7s %8s %7s %8s %8s" %
              ("file", "cores", "wall s", "x real", "CPU s", "peak MB", "file MB"))
        for r in rows:
            print("%-14s %-10s %7.2f %8.0f %7.2f %8.0f %8.1f" % r)


if __name__ == "__main__":
    main()
