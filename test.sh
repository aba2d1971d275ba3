#!/usr/bin/env bash
# Builds everything and runs all tests: a Release build and an ASan + UBSan build.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/check_layering.py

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

# ThreadSanitizer over the whole-program and live tests: the audio or pacer thread runs the
# machine while the foreground and the screen run on theirs. A report in any process (the
# tests start musicdisk itself) leaves a log file, which fails this stage.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICDISK_TSAN=ON \
  -DMUSICDISK_BENCH=OFF -DMUSICDISK_WERROR=$werror
cmake --build build/tsan -j "$jobs"
rm -rf build/tsan/reports && mkdir -p build/tsan/reports
TSAN_OPTIONS="log_path=$PWD/build/tsan/reports/tsan suppressions=$PWD/scripts/tsan.supp" \
  ctest --test-dir build/tsan -j "$jobs" --output-on-failure -R '^(Program|ScreenSmoke|SoundOutput|LiveViewer|LiveAudio)\.'
if compgen -G "build/tsan/reports/tsan*" >/dev/null; then
  cat build/tsan/reports/tsan* >&2
  echo "ThreadSanitizer found data races (reports above)" >&2
  exit 1
fi

# The fuzz targets (clang, libFuzzer), each run briefly from the demo disk's files as seeds.
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICDISK_FUZZ=ON \
  -DMUSICDISK_BENCH=OFF -DMUSICDISK_WERROR=$werror
cmake --build build/fuzz --target fuzz_all -j "$jobs"
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  mkdir -p "build/fuzz/corpus/$name"
  echo "fuzz: $name for ${FUZZ_SECONDS:-10} s"
  mkdir -p "build/fuzz/artifacts/$name"
  "$target" -max_total_time="${FUZZ_SECONDS:-10}" -print_final_stats=0 \
    -artifact_prefix="build/fuzz/artifacts/$name/" "build/fuzz/corpus/$name" demo 2>&1 | tail -n 2
done
