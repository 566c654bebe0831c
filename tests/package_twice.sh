#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a package a second time and compares it byte for byte with the one
# that `cmake --workflow --preset PRESET` made in build/PRESET:
#
#   tests/package_twice.sh linux|windows
#
# The second build differs in all that must not reach the package: a fresh
# build folder five levels deep in /dev/shm (a tmpfs, where the order of a
# folder's entries differs from ext4's) or else in the temporary folder, umask 002 instead of the usual 022, the time zone UTC+14, and the
# time, minutes after the first. The package's checksum file is compared
# too.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/made_package.sh "$1"
second=$scratch/one/two/three/four/$preset
(
  umask 002
  export TZ=Pacific/Kiritimati
  cmake --preset "$preset" -B "$second" >/dev/null
  cmake --build "$second" >/dev/null
  cd "$second" && cpack >/dev/null
)
for file in "$package" "$package.sha256"; do
  if ! cmp "$first/$file" "$second/$file"; then
    echo "$file differs between two builds of the same sources"
    exit 1
  fi
done
echo "$package: the same in both builds ($(cut -d ' ' -f 1 "$first/$package.sha256"))"
