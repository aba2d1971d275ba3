#!/usr/bin/env python3
"""All the figures in one command: builds the Release tree with its benchmarks when needed,
then runs musicdisk_bench (the card's mixing, the sequencer's interrupt and effects, loads,
the screen, the DOS runtime, whole songs in virtual time), bench/modplay_render.py,
bench/vs_libxmp.py (processor time) when the corpus is there, bench/interrupt_floor.py and
bench/mix_cost.py when valgrind is, and scripts/live_figures.sh, and prints one summary.
Each tool's whole output is kept in build/bench/; the figures' page (doc/figures.md) is written to
build/bench/figures.md.

  run_all.py [-r REPEATS] [--live-seconds N] [--skip-live] [--skip-libxmp]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import textwrap

import corpus
import modplay_render
import vs_libxmp

BUILD = os.path.join(corpus.ROOT, "build/release")
OUT = os.path.join(corpus.ROOT, "build/bench")
BENCH = os.path.join(BUILD, "bench/musicdisk_bench")
# Counters that Google Benchmark itself writes beside the user's own.
STANDARD = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
            "repetitions", "repetition_index", "threads", "iterations", "real_time",
            "cpu_time", "time_unit", "label", "error_occurred", "error_message"}


def step(what):
    print("run_all: " + what, file=sys.stderr, flush=True)


def build():
    cache = os.path.join(BUILD, "CMakeCache.txt")
    if not os.path.exists(cache) or "MUSICDISK_BENCH:BOOL=OFF" in open(cache).read():
        step("configuring build/release")
        subprocess.run(["cmake", "-S", corpus.ROOT, "-B", BUILD, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DMUSICDISK_BENCH=ON"], check=True,
                       stdout=subprocess.DEVNULL)
    step("building build/release")
    subprocess.run(["cmake", "--build", BUILD, "-j", "6"], check=True, stdout=subprocess.DEVNULL)


def google_benchmarks():
    """name -> the benchmark's entry; its table is kept in build/bench/musicdisk_bench.txt."""
    step("musicdisk_bench")
    out = os.path.join(OUT, "musicdisk_bench.json")
    with open(os.path.join(OUT, "musicdisk_bench.txt"), "w") as log:
        subprocess.run([BENCH, "--benchmark_out=" + out, "--benchmark_out_format=json"],
                       stdout=log, stderr=subprocess.STDOUT, check=True)
    with open(out) as f:
        return {b["name"]: b for b in json.load(f)["benchmarks"]}


def number(v):
    for scale, suffix in ((1e9, "G"), (1e6, "M")):
        if abs(v) >= scale:
            return "%.3g%s" % (v / scale, suffix)
    return "%.0f" % v if abs(v) >= 100 else "%.3g" % v


def benchmark_line(b):
    counters = ["%s=%s" % (k, number(v)) for k, v in b.items()
                if k not in STANDARD and isinstance(v, (int, float))]
    return "  %-40s %10s %-2s  %s" % (b["name"], number(b["real_time"]), b["time_unit"],
                                      " ".join(counters))


def tool(name, cmd, env=None):
    """Runs a script; its output, kept in build/bench/NAME.txt, as a list of lines."""
    step(name)
    done = subprocess.run(cmd, capture_output=True, text=True,
                          env=dict(os.environ, **(env or {})))
    with open(os.path.join(OUT, name + ".txt"), "w") as f:
        f.write(done.stdout + done.stderr)
    if done.returncode != 0:
        return ["%s failed (exit %d): %s" % (name, done.returncode, done.stderr.strip())]
    return done.stdout.rstrip("\n").split("\n")


def figures_markdown(gb, render, rows, live, repeats, floor, mixing):
    """The figures' page (doc/figures.md), from this run."""
    commit = subprocess.run(["git", "-C", corpus.ROOT, "describe", "--always", "--dirty"],
                            capture_output=True, text=True).stdout.strip()
    lines = [textwrap.fill("Measured on %s, at commit %s, by `python3 bench/run_all.py`." % (
        corpus.machine(), commit or "unknown"), 95), ""]
    if rows:
        lines += [textwrap.fill(
            "`modplay --render` against libxmp over the corpus (`bench/vs_libxmp.py --cpu`, "
            "each process's processor time, best of %d runs; medians over the files; peak "
            "resident memory of the process, libxmp's less the rendered sound its harness "
            "keeps):" % repeats, 95), "",
            vs_libxmp.markdown_table(rows), ""]

    def value(name, counter, unit):
        b = gb.get(name)
        if b is None:
            return None
        return "%s %s" % ((number(b[counter]), unit) if counter else
                          (number(b["real_time"]), b["time_unit"]))

    wanted = [
        ("the card's mixing, 32 voices at 44100 Hz", "MixVoices/32/2", "x_realtime", "x real time"),
        ("the card's mixing, 4 voices", "MixVoices/4/2", "x_realtime", "x real time"),
        ("one sequencer interrupt, 32 channels", "OneInterrupt32Channels", None, ""),
        ("the sequencer with effects, 32 channels", "SequencerWithEffects/32", "x_real_time",
         "x real time"),
        ("a busy 32-channel XM in virtual time", "RenderSong/Xm32Channels/iterations:3",
         "x_real_time", "x real time"),
        ("load of a large XM (32 channels, 750 KB of samples)", "BM_LoadLargeXm", None, ""),
        ("drawing a 255-row ANSI text", "BM_DrawAnsiFile255Rows", None, ""),
        ("one frame to 720 x 400 pixels", "BM_RenderFrame720x400", None, ""),
    ]
    table = [(what, value(name, counter, unit)) for what, name, counter, unit in wanted]
    for line in render:  # module, music s, wall s, x real, peak RSS MB, private MB
        f = line.split()
        if len(f) == 6 and f[0].startswith("busy"):
            table.append(("`modplay --render` of %s, start and load included" % f[0],
                          "%s x real time, %s MB peak resident" % (f[3], f[4])))
    for module, line in floor:  # the per-interrupt classes of interrupt_floor.py
        f = line.split()
        if len(f) == 2 and f[0] in ("interrupt", "mixing"):
            table.append(("callgrind, %s: instructions an interrupt, %s" % (
                module, "outside the mixing and the ticks" if f[0] == "interrupt" else
                "in the mixing"), f[1]))
    for line in mixing:  # voices, AVX2, scalar
        f = line.split()
        if len(f) == 3 and f[0].isdigit():
            table.append(("callgrind: mixing instructions a voice frame, %s voices" % f[0],
                          "%s (AVX2), %s (one frame at a time)" % (f[1], f[2])))
    for line in live:
        m = re.match(r"(.*?): .* ([\d.]+) a second, .*CPU ([\d.]+)%", line)
        if m:
            table.append(("live play, " + m.group(1), "%s frames a second, %s%% of a core" %
                          (m.group(2), m.group(3))))
    lines += ["| figure | value |", "|---|---|"]
    lines += ["| %s | %s |" % (what, v) for what, v in table if v]
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-r", "--repeats", type=int, default=3, help="runs of each corpus render")
    ap.add_argument("--live-seconds", type=int, default=5, help="length of each live run")
    ap.add_argument("--skip-live", action="store_true")
    ap.add_argument("--skip-libxmp", action="store_true")
    args = ap.parse_args()
    os.makedirs(OUT, exist_ok=True)
    build()
    gb = google_benchmarks()
    render = tool("modplay_render", [sys.executable, os.path.join(corpus.ROOT,
                                                                  "bench/modplay_render.py")])
    rows = []
    if not args.skip_libxmp and corpus.modules():
        step("vs_libxmp over %d modules, best of %d" % (len(corpus.modules()), args.repeats))
        with open(os.path.join(OUT, "vs_libxmp.txt"), "w") as log:
            rows = vs_libxmp.compare(corpus.modules(), args.repeats,
                                     lambda line: print(line, file=log, flush=True), cpu=True)
    floor, mixing = [], []
    if shutil.which("valgrind"):
        busy = os.path.join(OUT, "busy4.mod")
        with open(busy, "wb") as f:
            f.write(modplay_render.busy_mod())
        for module in [busy] + [m for m in corpus.modules() if m.endswith("/hiscore.mod")]:
            floor += [(os.path.basename(module), line) for line in tool(
                "interrupt_floor", [sys.executable, os.path.join(
                    corpus.ROOT, "bench/interrupt_floor.py"), module])]
        mixing = tool("mix_cost", [sys.executable, os.path.join(corpus.ROOT,
                                                                "bench/mix_cost.py")])
    live = [] if args.skip_live else tool(
        "live_figures", [os.path.join(corpus.ROOT, "scripts/live_figures.sh")],
        {"SECONDS_PER_RUN": str(args.live_seconds)})

    print("Figures: %s" % corpus.machine())
    print("\nmusicdisk_bench (real time; counters):")
    for b in gb.values():
        print(benchmark_line(b))
    print("\nmodplay --render of the busy modules (bench/modplay_render.py):")
    print("\n".join("  " + line for line in render))
    if rows:
        print("\nmodplay against libxmp, per format (medians; per file: build/bench/vs_libxmp.txt):")
        print("\n".join("  " + line for line in vs_libxmp.text_table(rows).split("\n")))
    elif not args.skip_libxmp:
        print("\nmodplay against libxmp: no corpus at %s" % corpus.CORPUS)
    if live:
        print("\nlive play (scripts/live_figures.sh, %d s a run):" % args.live_seconds)
        print("\n".join("  " + line for line in live))
    if floor:
        print("\nper interrupt (bench/interrupt_floor.py):")
        print("\n".join("  %s: %s" % pair for pair in floor))
    if mixing:
        print("\nmixing instructions a voice frame (bench/mix_cost.py):")
        print("\n".join("  " + line for line in mixing))
    markdown = figures_markdown(gb, render, rows, live, args.repeats, floor, mixing)
    with open(os.path.join(OUT, "figures.md"), "w") as f:
        f.write(markdown)
    print("\nthe figures for doc/figures.md (also in build/bench/figures.md):\n")
    print(markdown)


if __name__ == "__main__":
    main()
