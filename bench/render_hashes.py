#!/usr/bin/env python3
"""Checks that a change keeps modplay's renders sample-identical: renders every module of the
corpus and the two busy modules of modplay_render.py with `modplay --render`, and hashes
each WAV.

  render_hashes.py MODPLAY [-o LIST]        writes "md5  name" lines (to LIST or stdout)
  render_hashes.py A B                      compares; A and B are each a modplay binary or
                                            a LIST written before. Exits 1 naming every
                                            module whose render differs
  ... -- OPTION...                          passes the options on to modplay, e.g.
                                            -- --pit --rate 48000

The corpus is $CORPUS/modules (default ~/.cache/module-corpus); renders run in parallel
(-j, default 6) into a scratch folder under /dev/shm when there is one.
"""
import argparse
import concurrent.futures
import hashlib
import os
import shutil
import sys

import corpus
import modplay_render


def busy_modules(work):
    paths = []
    for name, data in (("busy4.mod", modplay_render.busy_mod()),
                       ("busy32.xm", modplay_render.busy_xm())):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def render_hash(modplay, module, options, out):
    code = corpus.run([modplay] + options + ["--render", out, module])[0]
    try:
        if code != 0:
            return "failed-exit-%d" % code
        digest = hashlib.md5()
        with open(out, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        return digest.hexdigest()
    finally:
        if os.path.exists(out):
            os.remove(out)


def hashes(pool, modplay, modules, options, work, tag):
    """name -> future of the md5 of its render."""
    return {corpus.short_name(m): pool.submit(render_hash, modplay, m, options,
                                              os.path.join(work, "%d-%d.wav" % (tag, i)))
            for i, m in enumerate(modules)}


def read_list(path):
    with open(path) as f:
        return {name: md5 for md5, name in (line.rstrip("\n").split("  ", 1) for line in f
                                            if line.strip())}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("sides", nargs="+", metavar="MODPLAY|LIST", help="one or two")
    ap.add_argument("-o", "--output", help="write the list here instead of stdout")
    ap.add_argument("-j", "--jobs", type=int, default=6)
    argv = sys.argv[1:]
    options = argv[argv.index("--") + 1:] if "--" in argv else []
    args = ap.parse_args(argv[:argv.index("--")] if "--" in argv else argv)
    if len(args.sides) > 2:
        ap.error("give one modplay, or two things to compare")

    work = corpus.scratch()
    try:
        modules = busy_modules(work) + corpus.modules()
        if len(modules) == 2:
            print("render_hashes: no corpus at %s: only the busy modules" % corpus.CORPUS,
                  file=sys.stderr)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            sides = []
            for tag, side in enumerate(args.sides):
                if os.path.isfile(side) and os.access(side, os.X_OK):
                    sides.append(hashes(pool, os.path.abspath(side), modules, options, work,
                                        tag))
                elif os.path.isfile(side):
                    sides.append(read_list(side))
                else:
                    sys.exit("render_hashes: %s is neither a modplay binary nor a list" % side)
            sides = [{k: v if isinstance(v, str) else v.result() for k, v in s.items()}
                     for s in sides]
    finally:
        shutil.rmtree(work)

    if len(sides) == 1:
        lines = "".join("%s  %s\n" % (md5, name) for name, md5 in sorted(sides[0].items()))
        if args.output:
            with open(args.output, "w") as f:
                f.write(lines)
        else:
            sys.stdout.write(lines)
        failed = [n for n, md5 in sides[0].items() if md5.startswith("failed")]
        for n in failed:
            print("render_hashes: %s: %s" % (n, sides[0][n]), file=sys.stderr)
        return 1 if failed else 0

    a, b = sides
    differing = sorted(n for n in a.keys() | b.keys() if a.get(n) != b.get(n))
    for n in differing:
        print("differs: %s  %s  %s" % (n, a.get(n, "(absent)"), b.get(n, "(absent)")))
    print("render_hashes: %d of %d renders differ" % (len(differing), len(a.keys() | b.keys())))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
