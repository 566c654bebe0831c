# SPDX-License-Identifier: MIT
# Sourced by the package scripts, with PRESET their first argument: sets
# `preset`, `first` (build/PRESET), `package` (the one package that
# `cmake --workflow --preset PRESET` made there) and `scratch`, a folder of
# this run's own in /dev/shm (or the temporary folder), removed at the exit.
# Stops the script when the package is not there, or not alone.
preset=$1
first=build/$preset
packages=()
for file in "$first"/rs_tools-*.zip "$first"/rs_tools-*.tar.gz; do
  [ -f "$file" ] && packages+=("${file##*/}")
done
if [ ${#packages[@]} -ne 1 ]; then
  echo "expected one package in $first; build it first: cmake --workflow --preset $preset"
  exit 1
fi
package=${packages[0]}

scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
