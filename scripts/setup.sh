#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Idempotent: asks
# dpkg first, so a second run costs nothing; runs apt-get update once only when something
# is missing. Uses sudo only when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3
  clang-format-14  # the version scripts/check_format.sh checks with
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsndfile1-dev zlib1g-dev
  libarchive-dev  # LHA, RAR, 7z, tar, CAB and ISO images of disks (opened at run time)
  arj 7zip  # ARJ members through 7zz; arj makes the tests' ARJ archives
  unzip  # reads the tests' Shrink encoder's output, to check the decoder against
  # videos: FFmpeg's headers to build against (opened at run time) and its libraries for the
  # tests, which read back what was written
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libasound2-dev  # to silence ALSA's own messages when there is no sound device
  xvfb xdotool tmux sox
  xfonts-terminus console-data
  # the package and what checks it: dpkg-deb's tools, lintian, the desktop entry's and the
  # metainfo's validators, and the shells to try the completions in
  dpkg-dev fakeroot lintian desktop-file-utils appstream bash-completion zsh
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
