#!/usr/bin/env bash
# Builds everything and runs all tests: a Release build and an ASan + UBSan build.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

werror=OFF
[ -n "${CI:-}" ] && werror=ON
jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMUSICDISK_WERROR=$werror
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICDISK_SANITIZE=ON \
  -DMUSICDISK_BENCH=OFF -DMUSICDISK_WERROR=$werror
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize -j "$jobs" --output-on-failure
