#!/usr/bin/env python3
"""Checks which folders include which: the layers of the program, written down as data.

Every quoted #include in the sources is a project path ("pc/bus/bus.h"); its first folder (and,
inside player/ and host/, its second) says which part it belongs to. A part may include only the
parts listed for it below. Tests (*_test.cpp, *_test.h) may also include the shared test helpers in
tests/support/, and what those helpers include counts as the test's own include, so a test of
the emulated PC cannot reach the player through a helper.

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

# Inside the player, each subsystem includes only those below it. player/player.h, the one
# record all of them share, may be included from anywhere in the player; it holds the state
# records listed in PLAYER_RECORD_PARTS and nothing else.
PLAYER_ALLOWED = {
    "core": {"core"},
    "card": {"core", "card"},
    "fx": {"core", "fx"},
    "seq": {"core", "card", "fx", "seq"},
    "load": {"core", "card", "fx", "load"},
    "control": {"core", "card", "fx", "seq", "load", "control"},
}
PLAYER_RECORD = "player/player.h"
PLAYER_RECORD_PARTS = {
    "player/card/registers.h",
    "player/control/gus_config.h",
    "player/core/channel_state.h",
    "player/core/host_options.h",
    "player/load/song_model.h",
    "player/seq/sequencer_interrupt.h",
}

# Includes that break the player's order today and are being taken out; each must still occur
# (a mended one is struck from this list), so the list only shrinks.
KNOWN_BACK_ARROWS = set()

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
    if inc == PLAYER_RECORD:
        return None
    if path == PLAYER_RECORD:
        return None if inc in PLAYER_RECORD_PARTS else "the shared record holds only its parts"
    mine, theirs = player_part(path), player_part(inc)
    if mine not in PLAYER_ALLOWED:
        return f"player/{mine}/ is not in the player's order"
    if theirs in PLAYER_ALLOWED[mine]:
        return None
    if (path, inc) in KNOWN_BACK_ARROWS:
        return None
    return f"player/{mine}/ may include only player/{{{','.join(sorted(PLAYER_ALLOWED[mine]))}}}"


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
    seen_back_arrows = set()
    files = set(sources())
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
                if problem is None and (path, inc) in KNOWN_BACK_ARROWS:
                    seen_back_arrows.add((path, inc))
            if problem:
                where = path if via == path else f"{path} (through {via})"
                errors.append(f"{where}: includes {inc}: {problem}")
            if test and inc.startswith(TEST_SUPPORT):
                todo.extend((inc, i) for i in includes(inc))
    for path, inc in sorted(KNOWN_BACK_ARROWS - seen_back_arrows):
        errors.append(f"{path} no longer includes {inc}: strike it from KNOWN_BACK_ARROWS")
    for e in errors:
        print(f"layering: {e}")
    if errors:
        return 1
    print(f"layering: {len(files)} files, every include follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
