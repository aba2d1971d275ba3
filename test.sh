#!/usr/bin/env bash
# Builds everything and runs all tests: a Release build, an ASan + UBSan build, a
# ThreadSanitizer build over the live tests, and each fuzz target for FUZZ_SECONDS (default 10).
# Prints one summary line per stage; what each tool said goes to a log under build/logs/,
# named on the stage's line, and the log of a stage that fails is shown at the end.
set -euo pipefail
cd "$(dirname "$0")"
logs=build/logs
mkdir -p "$logs"

werror=OFF
[ -n "${CI:-}" ] && werror=ON
jobs=${JOBS:-$(nproc)}  # JOBS=N to share the machine
total_passed=0 total_failed=0 total_skipped=0

# fail STAGE LOG: the stage's line, the end of its log, and out.
fail() {
  printf '%-10s FAILED (log: %s)\n' "$1:" "$2"
  echo "---- last lines of $2 ----"
  tail -n 60 "$2"
  exit 1
}

# quiet STAGE LOG COMMAND...: runs the command with its output in LOG.
quiet() {
  local stage=$1 log=$2
  shift 2
  "$@" >>"$log" 2>&1 || fail "$stage" "$log"
}

# ctest_stage STAGE WHAT BUILD [CTEST ARGS...]: runs ctest on BUILD, one line of counts.
ctest_stage() {
  local stage=$1 what=$2 build=$3
  shift 3
  local log="$logs/$stage-ctest.log" junit="$PWD/$logs/$stage-ctest.xml"
  rm -f "$log" "$junit"
  local ok=1
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --output-junit "$junit" "$@" \
    >"$log" 2>&1 || ok=0
  local counts
  counts=$(python3 - "$junit" <<'EOF'
import sys, xml.etree.ElementTree as ET
try:
    suite = ET.parse(sys.argv[1]).getroot()
except (OSError, ET.ParseError):
    print("0 0 0 0")
    sys.exit()
cases = suite.iter("testcase")
run = failed = skipped = 0
for case in cases:
    status = case.get("status", "")
    if status in ("notrun", "disabled") or case.find("skipped") is not None:
        skipped += 1
    elif status == "fail" or case.find("failure") is not None:
        failed += 1
        run += 1
    else:
        run += 1
print(run, run - failed, failed, skipped)
EOF
)
  read -r run passed failed skipped <<<"$counts"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
  printf '%-10s %s: %d tests run, %d passed, %d failed, %d skipped (log: %s)\n' \
    "$stage:" "$what" "$run" "$passed" "$failed" "$skipped" "$log"
  if [ "$ok" = 0 ] || [ "$failed" -ne 0 ] || [ "$run" -eq 0 ]; then
    grep -E '\*\*\*(Failed|Exception|Timeout)|Not Run' "$log" | head -n 20 || true
    fail "$stage" "$log"
  fi
}

# build_stage STAGE BUILD CMAKE ARGS...: configures and builds quietly.
build_stage() {
  local stage=$1 build=$2
  shift 2
  local log="$logs/$stage-build.log"
  rm -f "$log"
  quiet "$stage" "$log" cmake -S . -B "$build" -G Ninja "$@"
  quiet "$stage" "$log" cmake --build "$build" -j "$jobs"
}

quiet setup "$logs/setup.log" scripts/setup.sh
printf '%-10s the Debian packages are there (log: %s)\n' "setup:" "$logs/setup.log"
quiet layering "$logs/layering.log" scripts/check_layering.py
printf '%-10s every folder includes only what it may\n' "layering:"
quiet format "$logs/format.log" scripts/check_format.sh
printf '%-10s every source file is as clang-format writes it\n' "format:"

build_stage release build/release -DCMAKE_BUILD_TYPE=Release -DMUSICDISK_WERROR=$werror
ctest_stage release "Release" build/release

build_stage sanitize build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICDISK_SANITIZE=ON \
  -DMUSICDISK_BENCH=OFF -DMUSICDISK_WERROR=$werror
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest_stage sanitize "AddressSanitizer + UndefinedBehaviorSanitizer" build/sanitize

# ThreadSanitizer over the whole-program and live tests: the audio or pacer thread runs the
# machine while the foreground and the screen run on theirs, also modplay's live display with
# every key pressed. A report in any process (the tests start musicdisk and modplay
# themselves) leaves a log file, which fails this stage.
build_stage tsan build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICDISK_TSAN=ON \
  -DMUSICDISK_BENCH=OFF -DMUSICDISK_WERROR=$werror
rm -rf build/tsan/reports && mkdir -p build/tsan/reports
TSAN_OPTIONS="log_path=$PWD/build/tsan/reports/tsan suppressions=$PWD/scripts/tsan.supp" \
  ctest_stage tsan "ThreadSanitizer" build/tsan \
  -R '^(Program|ScreenSmoke|SoundOutput|LiveViewer|LiveAudio)\.|^ModplayProgram\.LiveStatus'
if compgen -G "build/tsan/reports/tsan*" >/dev/null; then
  cat build/tsan/reports/tsan* >"$logs/tsan-reports.log"
  echo "tsan:      ThreadSanitizer found data races"
  fail tsan "$logs/tsan-reports.log"
fi

# The fuzz targets (clang, libFuzzer). Seeds are written here: modules built in code, the demo
# disk, and the module corpus when it is there. Every input that once found a fault
# (fuzz/regressions/<target>/) runs first; then each target runs for FUZZ_SECONDS over its
# corpus with its dictionary.
CXX=clang++ build_stage fuzz build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMUSICDISK_FUZZ=ON -DMUSICDISK_BENCH=OFF -DMUSICDISK_WERROR=$werror
corpus_dir=${CORPUS:-$HOME/.cache/module-corpus}
modules=()
if [ -d "$corpus_dir" ]; then
  mapfile -t modules < <(find "$corpus_dir" -type f \( -iname '*.mod' -o -iname '*.s3m' -o -iname '*.xm' \) | sort)
fi
rm -rf build/fuzz/seeds
quiet fuzz "$logs/fuzz-seeds.log" build/fuzz/fuzz/make_fuzz_seeds build/fuzz/seeds demo "${modules[@]}"
fuzzed=()
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  log="$logs/fuzz-$name.log"
  rm -f "$log"
  case $name in
    front_end_fuzz | playback_fuzz) dict=modules ;;
    ansi_view_fuzz) dict=ansi ;;
    archive_fuzz | shrink_fuzz | reduce_fuzz | implode_fuzz) dict=archives ;;
    *) dict=config ;;
  esac
  if compgen -G "fuzz/regressions/$name/*" >/dev/null; then
    quiet fuzz "$log" "$target" fuzz/regressions/"$name"/*
  fi
  mkdir -p "build/fuzz/corpus/$name" "build/fuzz/artifacts/$name"
  "$target" -max_total_time="${FUZZ_SECONDS:-10}" -max_len=65792 -timeout=60 \
    -print_final_stats=1 -dict="fuzz/$dict.dict" -artifact_prefix="build/fuzz/artifacts/$name/" \
    "build/fuzz/corpus/$name" "build/fuzz/seeds/$name" >>"$log" 2>&1 || fail fuzz "$log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  fuzzed+=("$name ${runs:-?}")
done
printf '%-10s %s executions in %s s each, no crash\n' "fuzz:" \
  "$(IFS=,; echo "${fuzzed[*]}" | sed 's/,/, /g')" "${FUZZ_SECONDS:-10}"

echo "all: $total_passed passed, $total_failed failed, $total_skipped skipped"
