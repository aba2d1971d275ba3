#!/usr/bin/env bash
# Builds musicdisk and modplay (Release), with what installs beside them, and plays the bundled
# demo disk. Extra arguments go to musicdisk, e.g. ./run.sh --keys "wait 5s; Esc"
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target installed
exec build/release/host/musicdisk -C demo "$@"
