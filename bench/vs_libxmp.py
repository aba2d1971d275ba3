#!/usr/bin/env python3
"""modplay against libxmp, the yardstick: renders every module of the corpus once through
with `modplay --render` and with bench/xmp_render.c (libxmp to memory, 44100 Hz, 16-bit
stereo, linear interpolation), and prints per file and per format the multiple of real time
of each, their ratio (ours / libxmp) and the peak resident memory of each process.

  vs_libxmp.py [-r REPEATS] [--cpu] [--markdown] [--compare OLD] [MODULE...]
                                                     (default: the whole corpus)

Each multiple is the best of REPEATS runs (default 3, the two players taking turns), from
the time each program measures from before its load to after its render (modplay's also
holds writing its WAV, to a folder under /dev/shm when there is one). Peak memory is the
process's (bench/peak_rss.c), libxmp's less the rendered sound its harness keeps. With
--cpu the multiples come from each process's processor time instead, start included. Formats are modplay's own reading of the file:
a Scream Tracker 3 file named .stm counts as S3M. libxmp is a measuring stick only: this
script installs libxmp-dev when it is missing and builds the harness into build/bench/.
--compare OLD renders with a second modplay too, in the same turns (OLD, modplay, libxmp), and
gives its multiples and ratios beside: before and after.
$MODPLAY names modplay (default build/release/tools/modplay/modplay), $CORPUS the corpus.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

import corpus

def harness():
    if not os.path.exists("/usr/include/xmp.h"):
        print("vs_libxmp: installing libxmp-dev, the yardstick", file=sys.stderr)
        install = ["apt-get", "install", "-y", "-qq", "libxmp-dev"]
        if os.geteuid() != 0:
            install = ["sudo"] + install
        if subprocess.run(install).returncode != 0:
            subprocess.run(install[:-4] + ["update", "-qq"])
            subprocess.run(install, check=True)
    return corpus.tool("xmp_render", "-lxmp")


def describe(module):
    """(format, channels) as modplay reads the file."""
    code, out, _, _ = corpus.run([corpus.MODPLAY, "--info", module])
    match = re.search(r"^format\s+(\w+), (\d+) channels", out, re.M)
    if code != 0 or not match:
        return os.path.splitext(module)[1][1:].upper(), 0
    return match.group(1), int(match.group(2))


def ours(module, out, cpu, modplay=None):
    """(music s, time s, peak RSS kB): the time modplay reports, or with cpu its process's
    processor time."""
    # A fresh file: truncating the last render's would count in this one's time.
    if os.path.exists(out):
        os.remove(out)
    code, text, rss, used = corpus.run([modplay or corpus.MODPLAY, "--render", out, module],
                                       rss=True)
    # The time from modplay's own multiple: its printed time has only three decimals.
    match = re.search(r"rendered ([\d.]+) s of music .* (\d+) times real time", text)
    if code != 0 or not match:
        return None
    music = float(match.group(1))
    return music, used if cpu else music / float(match.group(2)), rss


def theirs(xmp_render, module, cpu):
    """As ours, the peak less the rendered sound the harness holds in memory."""
    code, text, rss, used = corpus.run([xmp_render, module], rss=True)
    match = re.search(r"music_s=([\d.]+) wall_s=([\d.]+) x_real=[\d.]+ pcm_kb=(\d+)", text)
    if code != 0 or not match:
        return None
    return (float(match.group(1)), used if cpu else float(match.group(2)),
            rss - int(match.group(3)))


def best(runs):
    """(music s, multiple of real time, peak RSS kB) of the fastest run, RSS of the largest."""
    runs = [r for r in runs if r is not None]
    if not runs:
        return None
    music, wall, _ = min(runs, key=lambda r: r[1])
    return music, music / max(wall, 1e-6), max(r[2] for r in runs)


def summary(rows, side=""):
    """Per format: files, median multiples, median ratio, RSS median and max (MB); side "old"
    gives the second modplay's."""
    out = []
    ours, ratio, rss = ("x_old", "ratio_old", "rss_old") if side else ("x_ours", "ratio",
                                                                       "rss_ours")
    for fmt in sorted({r["format"] for r in rows}):
        rs = [r for r in rows if r["format"] == fmt]
        med = lambda key: statistics.median(r[key] for r in rs)
        out.append((fmt, len(rs), med(ours), med("x_xmp"), med(ratio),
                    med(rss) / 1024, max(r[rss] for r in rs) / 1024,
                    med("rss_xmp") / 1024, max(r["rss_xmp"] for r in rs) / 1024))
    return out


def compare(modules, repeats, log=print, cpu=False, old=None):
    """One row a module that all rendered; each row also logged as a line of the table."""
    xmp_render = harness()
    work = corpus.scratch()
    log("modplay %s against libxmp; renders written to %s" % (corpus.MODPLAY, work))
    log("%-44s %-4s %3s %8s %8s %8s %8s %6s %7s %7s" % (
        "module", "fmt", "ch", "music s", "xmp s", "x ours", "x xmp", "ratio", "MB ours",
        "MB xmp"))
    rows = []
    try:
        out = os.path.join(work, "out.wav")
        for m in modules:
            fmt, channels = describe(m)
            runs = [(ours(m, out, cpu, old) if old else None, ours(m, out, cpu),
                     theirs(xmp_render, m, cpu)) for _ in range(repeats)]
            o, a, b = (best(r[i] for r in runs) for i in range(3))
            name = corpus.short_name(m)
            failed = [who for who, r in (("modplay", a), ("libxmp", b), ("OLD", o if old else 1))
                      if r is None]
            if failed:
                log("%-44s %-4s %3d   failed: %s" % (name, fmt, channels, " and ".join(failed)))
                continue
            row = dict(format=fmt, x_ours=a[1], x_xmp=b[1], ratio=a[1] / b[1],
                       rss_ours=a[2], rss_xmp=b[2])
            if old:
                row.update(x_old=o[1], ratio_old=o[1] / b[1], rss_old=o[2])
                log("%-44s %-4s %3d %8s %8s %8.0f %8s %6.2f %7.1f %7s  (OLD)" % (
                    name, fmt, channels, "", "", o[1], "", row["ratio_old"], o[2] / 1024, ""))
            rows.append(row)
            log("%-44s %-4s %3d %8.1f %8.1f %8.0f %8.0f %6.2f %7.1f %7.1f" % (
                name, fmt, channels, a[0], b[0], a[1], b[1], row["ratio"], a[2] / 1024,
                b[2] / 1024))
    finally:
        shutil.rmtree(work)
    return rows


def text_table(rows):
    lines = ["%-4s %5s %8s %8s %6s %15s %15s" % ("fmt", "files", "x ours", "x xmp", "ratio",
                                                 "MB ours med/max", "MB xmp med/max")]
    both = bool(rows) and "x_old" in rows[0]
    for side in (["old", ""] if both else [""]):
        if both:
            lines.append("OLD:" if side else "modplay:")
        lines += ["%-4s %5d %8.0f %8.0f %6.2f %7.1f / %5.1f %7.1f / %5.1f" % t
                  for t in summary(rows, side)]
    return "\n".join(lines)


def markdown_table(rows):
    if rows and "x_old" in rows[0]:  # before and after
        lines = ["| format | files | libxmp, x real time | before: modplay, x real time | ratio "
                 "| after: modplay, x real time | ratio | modplay, peak MB before / after "
                 "(median) |", "|---|---:|---:|---:|---:|---:|---:|---:|"]
        lines += ["| %s | %d | %.0f | %.0f | %.2f | %.0f | %.2f | %.1f / %.1f |" % (
            a[0], a[1], a[3], b[2], b[4], a[2], a[4], b[5], a[5])
                  for a, b in zip(summary(rows), summary(rows, "old"))]
        return "\n".join(lines)
    lines = ["| format | files | modplay, x real time | libxmp, x real time | ratio (median) "
             "| modplay, peak MB (median / max) | libxmp, peak MB (median / max) |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    lines += ["| %s | %d | %.0f | %.0f | %.2f | %.1f / %.1f | %.1f / %.1f |" % t
              for t in summary(rows)]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    ap.add_argument("modules", nargs="*", help="default: every module of the corpus")
    ap.add_argument("-r", "--repeats", type=int, default=3, help="runs of each render (3)")
    ap.add_argument("--cpu", action="store_true",
                    help="time each process's processor time, start included, not its own "
                    "wall-clock report: steadier on a busy machine")
    ap.add_argument("--compare", metavar="OLD", help="a second modplay, before and after")
    ap.add_argument("--markdown", action="store_true",
                    help="print only the per-format summary, as a markdown table")
    args = ap.parse_args()
    if not os.access(corpus.MODPLAY, os.X_OK):
        sys.exit("vs_libxmp: no modplay at %s: build the Release tree (or set $MODPLAY)" %
                 corpus.MODPLAY)
    modules = args.modules or corpus.modules()
    if not modules:
        sys.exit("vs_libxmp: no corpus at %s (/work/shared/corpus/fetch.sh fetches it)" %
                 corpus.CORPUS)
    if args.compare and not os.access(args.compare, os.X_OK):
        sys.exit("vs_libxmp: no modplay at %s" % args.compare)
    rows = compare(modules, args.repeats, (lambda *a: None) if args.markdown else print,
                   args.cpu, args.compare)
    if args.markdown:
        print(markdown_table(rows))
        print("\n%s; best of %d runs, medians over the files." % (corpus.machine(), args.repeats))
    else:
        print("\nper format (medians over the files; %s):" % corpus.machine())
        print(text_table(rows))


if __name__ == "__main__":
    main()
