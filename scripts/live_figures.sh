#!/usr/bin/env bash
# Runs the demo disk live, as a user would, and reports how the screen kept pace: retrace
# waits a second (one per ScrollToLine; the display runs at 70), the largest wall-time gap
# between two, and the CPU the process used. With the pacer, with SDL's dummy sound device,
# in a window under Xvfb and in a terminal under tmux (when those are installed), each with
# an information text of 120 rows. Then the window twice more: scrolling all the time (Page
# Down and Page Up in turn after the intro), and idle (a text that fits the screen, so nothing
# moves after the fade). SECONDS_PER_RUN sets the length of each run (default 10).
# Needs build/release (./test.sh or ./run.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${MUSICDISK:-$PWD/build/release/host/musicdisk}  # $MUSICDISK: another build
seconds=${SECONDS_PER_RUN:-10}
disk=$(mktemp -d)
xvfb=
trap 'rm -rf "$disk"; [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null' EXIT
cp demo/* "$disk/"
# A tall text: its intro (down and up, one row a frame) takes 2 x 96 frames, about 2.7 s.
{
  printf '\e[1;33;44m A TALL TEXT: ROW 1 \e[0m\r\n'
  for i in $(seq 2 120); do printf 'row %d\r\n' "$i"; done
} > "$disk/INFO.ANS"
keys="wait ${seconds}s; Esc"

# A run that gave no figures says so with its first line, and the others still run.
report() {
  grep -h '^stats:' "$1" | sed "s/^stats:/$2:/" ||
    echo "$2: no figures ($(head -n 1 "$1"))"
}

# run LABEL VIDEO AUDIO [ENV...]: one run, its figures on one line.
run() {
  local label=$1 video=$2 audio=$3 out="$disk/run.txt"
  shift 3
  rm -f "$out"
  if [ "$video" = terminal ]; then
    # The terminal front end draws on standard output: it must be the tmux pane.
    local socket="$disk/tmux.sock"
    tmux -S "$socket" new-session -d -x 100 -y 30 \
      "env $* '$program' -C '$disk' --video terminal $audio --stats --keys '$keys' 2>'$out'"
    while tmux -S "$socket" has-session 2>/dev/null; do sleep 0.5; done
  else
    env "$@" "$program" -C "$disk" --video "$video" $audio --stats --keys "$keys" \
      2>"$out" >/dev/null || true
  fi
  report "$out" "$label"
}

dummy=SDL_AUDIODRIVER=dummy
run "no screen, pacer" none "--audio none"
run "no screen, SDL dummy sound" none "" $dummy
if command -v Xvfb >/dev/null; then
  display=":$((90 + $$ % 100))"
  Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
  xvfb=$!
  # Up once it listens (a loaded machine may take more than a second).
  for _ in $(seq 50); do
    [ -S "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
  run "window under Xvfb, pacer" window "--audio none" DISPLAY=$display
  run "window under Xvfb, SDL dummy sound" window "" DISPLAY=$display $dummy
  whole=$keys
  keys="wait 4s"
  for _ in $(seq 4 "$seconds"); do keys="$keys; PgDn; wait 500ms; PgUp; wait 500ms"; done
  keys="$keys; Esc"
  run "window under Xvfb, scrolling" window "--audio none" DISPLAY=$display
  keys=$whole
  cp "$disk/INFO.ANS" "$disk/TALL.ANS"
  head -c 200 "$disk/TALL.ANS" > "$disk/INFO.ANS"
  run "window under Xvfb, idle" window "--audio none" DISPLAY=$display
  mv "$disk/TALL.ANS" "$disk/INFO.ANS"
  kill "$xvfb" 2>/dev/null || true
  xvfb=
fi
if command -v tmux >/dev/null; then
  run "terminal under tmux, pacer" terminal "--audio none"
  run "terminal under tmux, SDL dummy sound" terminal "" $dummy
fi
