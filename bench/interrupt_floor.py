#!/usr/bin/env python3
"""Where a render's instructions go, per sequencer interrupt: runs `modplay --render` of a
module under callgrind (every function split by the chain of its callers) and sorts each
instruction into

  mixing      the card's and the speaker's mixing, the clip and the WAV output
  ticks       the sequencer's work on a tick (rows, effects, voices, the voice stages)
  interrupt   everything else of the running machine: events, interrupt delivery, the
              handler's frame and its port accesses (the floor every interrupt pays)
  other       start, load, exit

then prints each as instructions per interrupt, and the interrupt path per function.

  interrupt_floor.py [--modplay PATH] [--compare OLD] [--top N] MODULE [-- OPTION...]

--compare OLD sets a second modplay binary beside it (before / after, per function). Needs
valgrind.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

import corpus

# The card's mixing in all its parts, the speaker's, and the output of the mix.
MIXING = re.compile(r"^pc::.*::(Mix\w*|Resample\w*|RampOnly)\(")
TICKS = ("player::seq::ProcessRowTick(", "player::seq::ProcessTick(", "player::seq::StartStage(",
         "player::seq::RampDownStage(")
RUNNING = ("modplay::RunToLoop(",)
HANDLER = "player::seq::SequencerInterrupt::Run()"


def profile(modplay, module, options):
    """(calls of the handler, {class: instructions}, {function: interrupt-path instructions})."""
    with tempfile.TemporaryDirectory(dir=corpus.scratch()) as work:
        out = os.path.join(work, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--separate-callers=16",
                        "--compress-strings=no", "--compress-pos=no",
                        "--callgrind-out-file=" + out, modplay] + options +
                       ["--render", os.path.join(work, "out.wav"), module],
                       check=True, capture_output=True)
        return parse(out)


def classify(chain):
    if any(MIXING.match(name) for name in chain):
        return "mixing"
    if any(name.startswith(TICKS) for name in chain):
        return "ticks"
    if any(name.startswith(RUNNING) for name in chain):
        return "interrupt"
    return "other"


def parse(path):
    classes = collections.Counter()
    functions = collections.Counter()
    interrupts = 0
    chain, kind, after_call, callee = [], "other", False, ""
    with open(path) as f:
        for line in f:
            if line.startswith("fn="):
                chain = line[3:].rstrip("\n").split("'")
                kind = classify(chain)
                after_call = False
            elif line.startswith("calls="):
                after_call = True
                calls = int(line[6:].split()[0])
                if callee.startswith(HANDLER):
                    interrupts += calls
            elif line.startswith("cfn="):
                callee = line[4:]
            elif line[:1].isdigit() or line[:1] in "+-":
                parts = line.split()
                if len(parts) < 2:
                    continue
                if after_call:  # the inclusive cost of the call just named
                    after_call = False
                    continue
                cost = int(parts[1])
                classes[kind] += cost
                if kind == "interrupt":
                    functions[short(chain[0])] += cost
    return interrupts, classes, functions


def short(name):
    name = name.replace("(anonymous namespace)::", "")
    return re.sub(r"\(.*", "", name) if "{lambda" not in name else name


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--modplay", default=corpus.MODPLAY)
    parser.add_argument("--compare", metavar="OLD", help="a second modplay, shown first")
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("module")
    parser.add_argument("options", nargs="*", help="after --: passed on to modplay")
    args = parser.parse_args()
    runs = []
    for binary in ([args.compare] if args.compare else []) + [args.modplay]:
        runs.append(profile(binary, args.module, args.options))
    names = ["before", "after"] if args.compare else ["instructions"]
    n = [r[0] for r in runs]
    print("%s: %s interrupts" % (os.path.basename(args.module), " / ".join(map(str, n))))
    print("%-40s %s" % ("per interrupt", " ".join("%12s" % x for x in names)))
    for kind in ("interrupt", "ticks", "mixing", "other"):
        print("%-40s %s" % (kind, " ".join("%12.0f" % (r[1][kind] / max(r[0], 1)) for r in runs)))
    print("%-40s %s" % ("all", " ".join("%12.0f" % (sum(r[1].values()) / max(r[0], 1))
                                           for r in runs)))
    print("\nthe interrupt path, per function and interrupt")
    last = runs[-1][2]
    order = sorted(set().union(*(r[2] for r in runs)), key=lambda f: -max(r[2][f] for r in runs))
    for fn in order[:args.top]:
        print("%-60.60s %s" % (fn, " ".join("%8.1f" % (r[2][fn] / max(r[0], 1)) for r in runs)))
    rest = order[args.top:]
    if rest:
        print("%-60.60s %s" % ("(%d more)" % len(rest),
                               " ".join("%8.1f" % (sum(r[2][f] for f in rest) / max(r[0], 1))
                                        for r in runs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
