#!/usr/bin/env python3
"""Checks which folders include which: the layers of the program, written down as data.

Every quoted #include in the sources is a project path ("pc/bus/bus.h"); its first folder (and,
inside player/ and host/, its second) says which part it belongs to. A part may include only the
parts listed for it below. Tests (*_test.cpp, *_test.h) may also include the shared test helpers in
tests/support/, and what those helpers include counts as the test's own include, so a test of
the emulated PC cannot reach the player through a helper. Inside the player the data rule holds
as well: from the player's rooms of plain data and arithmetic no header of the emulated PC is
reachable at all, through any chain of includes.

Exits 1 and names each include that breaks a rule; run from anywhere.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The emulated PC at the bottom, the system's code on it, the host front ends on top.
# Folders not listed (tests/, bench/, fuzz/, tools/) may include everything.
ALLOWED = {
    "pc": {"pc"},
    "ansi": {"pc", "ansi"},
    "player": {"pc", "player"},
    "driver": {"pc", "ansi", "player", "driver"},
    "host": {"pc", "ansi", "player", "driver", "host"},
}

# Inside the player, each room includes only those below it: control on top, then the
# sequencer, then the loaders, beside each other the effects and the card, core at the bottom.
PLAYER_ALLOWED = {
    "core": {"core"},
    "card": {"core", "card"},
    "fx": {"core", "fx"},
    "load": {"core", "card", "fx", "load"},
    "seq": {"core", "card", "fx", "load", "seq"},
    "control": {"core", "card", "fx", "load", "seq", "control"},
}
# player/player.h, the record of the whole player, sits with the loaders: its parts come from
# the rooms up to load (the card's configuration, the song model and the loader's state, the
# sequencer's state), and only the rooms that may include load include it.
PLAYER_RECORD = "player/player.h"
PLAYER_RECORD_ROOM = "load"

# The rooms of plain data and arithmetic: nothing of the emulated PC may be reachable from them,
# through any chain of includes, so an effect or a table can never write a port.
PC_FREE_ROOMS = {"core", "fx"}

# Inside the host, the screens, the sound and the archives (disks read from them) are rooms of
# their own; the program, which starts them, sits on all three. They open the libraries they
# need at run time through dynlib.
HOST_ALLOWED = {
    "dynlib": {"dynlib"},
    "screen": {"screen", "dynlib"},
    "sound": {"sound", "dynlib"},
    "archive": {"archive", "dynlib"},
    "video": {"video", "screen", "dynlib"},
    "program": {"screen", "sound", "archive", "video", "program"},
}

# The host starts the program and its front ends; the player's record belongs to the main line
# (driver::Program), so the host's own code never names it.
HOST_FORBIDDEN = {"player/player.h"}

TEST_SUPPORT = "tests/support/"
SOURCE_DIRS = ["pc", "ansi", "player", "driver", "host", "tests", "bench", "fuzz", "tools"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources():
    for top in SOURCE_DIRS:
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), ROOT)


def includes(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def is_test(path):
    base = os.path.basename(path)
    return base.endswith(("_test.cpp", "_test.h"))


def player_part(path):
    if path == PLAYER_RECORD:
        return PLAYER_RECORD_ROOM
    parts = path.split("/")
    return parts[1] if len(parts) > 2 else None


def check_top(path, inc, test):
    """The rule between top-level folders; None when the include is allowed."""
    mine, theirs = path.split("/")[0], inc.split("/")[0]
    allowed = ALLOWED.get(mine)
    if allowed is None or theirs in allowed:
        return None
    if test and inc.startswith(TEST_SUPPORT):
        return None
    return f"{mine}/ may include only {', '.join(sorted(allowed))}"


def check_player(path, inc):
    """The order inside the player, for the player's own (non-test) code."""
    if not path.startswith("player/") or not inc.startswith("player/"):
        return None
    mine, theirs = player_part(path), player_part(inc)
    if mine not in PLAYER_ALLOWED:
        return f"player/{mine}/ is not in the player's order"
    if theirs in PLAYER_ALLOWED[mine]:
        return None
    if inc == PLAYER_RECORD:
        return f"the player's record belongs to the rooms that may include player/{PLAYER_RECORD_ROOM}"
    return f"player/{mine}/ may include only player/{{{','.join(sorted(PLAYER_ALLOWED[mine]))}}}"


def reached_pc(path, files, cache):
    """The first pc/ header reachable from `path` through its includes, or None."""
    if path in cache:
        return cache[path]
    cache[path] = None  # a cycle reaches nothing new
    found = None
    for inc in includes(path):
        if "/" not in inc:
            inc = os.path.join(os.path.dirname(path), inc)
        if inc.startswith("pc/"):
            found = inc
        elif inc in files:
            below = reached_pc(inc, files, cache)
            found = f"{inc} -> {below}" if below else None
        if found:
            break
    cache[path] = found
    return found


def check_host(path, inc):
    """The order of the host's rooms, for the host's own (non-test) code."""
    if not path.startswith("host/"):
        return None
    if inc in HOST_FORBIDDEN:
        return "the host does not build player records: the main line owns its player"
    if not inc.startswith("host/"):
        return None
    mine, theirs = player_part(path), player_part(inc)
    if mine not in HOST_ALLOWED:
        return f"host/{mine}/ is not one of the host's rooms"
    if theirs in HOST_ALLOWED[mine]:
        return None
    return f"host/{mine}/ may include only host/{{{','.join(sorted(HOST_ALLOWED[mine]))}}}"


def main():
    errors = []
    files = set(sources())
    reach = {}
    for path in sorted(files):
        test = is_test(path)
        # A test's includes, with those reached through the shared test helpers.
        todo, done = [(path, inc) for inc in includes(path)], set()
        while todo:
            via, inc = todo.pop()
            if inc in done:
                continue
            done.add(inc)
            if "/" not in inc:  # beside the includer
                inc = os.path.join(os.path.dirname(via), inc)
            if inc not in files:
                errors.append(f"{via}: includes {inc}, which is not a source file")
                continue
            problem = check_top(path, inc, test)
            if problem is None and via == path and not test:
                problem = check_player(path, inc) or check_host(path, inc)
            if problem:
                where = path if via == path else f"{path} (through {via})"
                errors.append(f"{where}: includes {inc}: {problem}")
            if test and inc.startswith(TEST_SUPPORT):
                todo.extend((inc, i) for i in includes(inc))
        if path.startswith("player/") and not test and player_part(path) in PC_FREE_ROOMS:
            if (pc := reached_pc(path, files, reach)) is not None:
                errors.append(f"{path}: reaches {pc}: player/{player_part(path)}/ sees nothing "
                              "of the PC")
    for e in errors:
        print(f"layering: {e}")
    if errors:
        return 1
    print(f"layering: {len(files)} files, every include follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
