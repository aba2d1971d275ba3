#!/usr/bin/env bash
# Installs what tools/fidelity/compare.py measures with: the reference player (a measuring
# stick only; nothing links it and no test runs it) and numpy for Debian's python3.
# Idempotent: asks dpkg first.
set -euo pipefail
missing=()
for p in openmpt123 python3-numpy; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
