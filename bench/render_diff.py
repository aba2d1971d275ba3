#!/usr/bin/env python3
"""How far two modplay builds' renders part, where render_hashes.py says they do: renders every
corpus module with both and prints per module the share of samples that differ, the largest
difference and the difference's RMS level against the render's own (dB), then the medians.

  render_diff.py OLD NEW [-- OPTION...]     OPTIONs go to both, e.g. -- --pit

Needs numpy (tools/fidelity/setup_reference.sh installs Debian's, for /usr/bin/python3).
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys

import corpus

try:
    import numpy as np
except ImportError:
    sys.exit("render_diff: needs numpy (tools/fidelity/setup_reference.sh, then /usr/bin/python3)")


def render(modplay, module, options, out):
    subprocess.run([modplay] + options + ["--render", out, module], capture_output=True)
    return np.fromfile(out, dtype="<i2", offset=44).astype(np.int64) if os.path.exists(out) \
        else np.zeros(0, dtype=np.int64)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("options", nargs="*", help="after --: passed on to modplay")
    args = parser.parse_args()
    work = corpus.scratch()
    rows = []
    for module in corpus.modules():
        a = render(args.old, module, args.options, os.path.join(work, "old.wav"))
        b = render(args.new, module, args.options, os.path.join(work, "new.wav"))
        n = min(len(a), len(b))
        d = a[:n] - b[:n]
        level = math.sqrt(float(np.mean(a[:n].astype(float) ** 2))) if n else 0
        error = math.sqrt(float(np.mean(d.astype(float) ** 2))) if n else 0
        db = 20 * math.log10(error / level) if error > 0 and level > 0 else None
        rows.append((corpus.short_name(module), len(a) == len(b),
                     float(np.count_nonzero(d)) / max(n, 1), int(np.max(np.abs(d))) if n else 0, db))
        print("%-45s %s%7.3f%% differ, largest %5d, %s" % (
            rows[-1][0], "" if rows[-1][1] else "LENGTHS DIFFER ", 100 * rows[-1][2], rows[-1][3],
            "%.1f dB" % db if db is not None else "the same"))
    shutil.rmtree(work, ignore_errors=True)
    levels = [r[4] for r in rows if r[4] is not None]
    print("%d modules, %d differ: samples differing median %.3f%% (most %.3f%%), largest "
          "difference %d, its level median %s (loudest %s)" % (
              len(rows), len(levels), 100 * statistics.median(r[2] for r in rows),
              100 * max(r[2] for r in rows), max(r[3] for r in rows),
              "%.1f dB" % statistics.median(levels) if levels else "-",
              "%.1f dB" % max(levels) if levels else "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
