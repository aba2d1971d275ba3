#!/usr/bin/env python3
"""The card's mixing in instructions per voice frame: runs musicdisk_bench's MixVoices (N voices
playing looped samples for one second of 44100 Hz output, resampled from the card's rate)
under callgrind and divides the instructions of the card's Mix by the frames the N voices
played (N x 617400 / max(N, 14) a second).

  mix_cost.py [--bench PATH] [VOICES...]      (default 4 8 16 32)

Callgrind runs no AVX-512, so the wide figure is the AVX2 loop's; the scalar loop's beside it.
Needs valgrind.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import corpus

BENCH = os.path.join(corpus.ROOT, "build/release/bench/musicdisk_bench")
CALLS_PER_SECOND = (44100 + 1023) // 1024  # the benchmark's Mix calls for one second


def mix_instructions(bench, voices, path):
    """(instructions inside Gf1::Mix, seconds of output mixed)."""
    with tempfile.TemporaryDirectory(dir=corpus.scratch()) as work:
        out = os.path.join(work, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--compress-strings=no",
                        "--compress-pos=no", "--callgrind-out-file=" + out, bench,
                        "--benchmark_filter=^MixVoices/%d/%d$" % (voices, path),
                        "--benchmark_min_time=0.05"], check=True, capture_output=True)
        # Each call of the card's Mix: its count, then its inclusive cost on the next line.
        total, calls, callee, counted = 0, 0, "", False
        with open(out) as f:
            for line in f:
                if line.startswith("cfn="):
                    callee = line[4:]
                elif line.startswith("calls="):
                    counted = callee.startswith("pc::Gf1::Mix(")
                    if counted:
                        calls += int(line[6:].split()[0])
                elif counted:
                    total += int(line.split()[1])
                    counted = False
        return total, calls / CALLS_PER_SECOND


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bench", default=BENCH)
    parser.add_argument("voices", nargs="*", type=int, default=[4, 8, 16, 32])
    args = parser.parse_args()
    print("%6s %14s %14s" % ("voices", "eight a time", "one a time"))
    for n in args.voices:
        frames = n * 617400 / max(n, 14)
        cells = []
        for path in (1, 0):
            ir, seconds = mix_instructions(args.bench, n, path)
            cells.append(ir / (seconds * frames) if seconds else float("nan"))
        print("%6d %14.2f %14.2f" % (n, cells[0], cells[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
