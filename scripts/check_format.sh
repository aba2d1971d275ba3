#!/usr/bin/env bash
# Checks C++ (and C) sources against .clang-format, with the clang-format version that
# scripts/setup.sh installs (formatters of different versions disagree). Checks the files
# given, or else every .h, .cpp and .c the repository holds; exits 1 naming each file that is
# not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(grep -oE 'clang-format-[0-9]+' scripts/setup.sh | head -n 1)
if [ -z "$version" ]; then
  echo "format: scripts/setup.sh names no clang-format-N package" >&2
  exit 2
fi
if ! command -v "$version" >/dev/null; then
  echo "format: $version is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.h' '*.cpp' '*.c')
else
  mapfile -t files < <(find pc ansi player driver host tests bench fuzz tools \
    -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort)
fi

failed=()
for f in "${files[@]}"; do
  "$version" --dry-run --Werror "$f" >/dev/null 2>&1 || failed+=("$f")
done
if [ ${#failed[@]} -gt 0 ]; then
  printf 'format: not formatted: %s\n' "${failed[@]}"
  echo "format: $version -i FILE... formats them"
  exit 1
fi
echo "format: ${#files[@]} files formatted as .clang-format says ($version)"
