#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the source package and rebuilds a binary package from it:
#
#   tests/source_package.sh linux|windows
#
# after `cmake --workflow --preset PRESET` has made build/PRESET's package.
# In turn:
# - makes the source package (`cmake --workflow --preset source`) and makes
#   it a second time in another folder, with umask 002 and the time zone
#   UTC+14: the two must be the same to the byte;
# - checks that it holds the commit's tracked files and COMMIT.txt, nothing
#   else, and that COMMIT.txt names the commit;
# - unpacks it into a fresh folder in /dev/shm (or the temporary folder),
#   where it is no git checkout, and builds PRESET's package there with the
#   building machine's licence texts (/usr/share/common-licenses,
#   /usr/share/doc) hidden, where unshare can hide them: the package must be
#   build/PRESET's to the byte. A checkout with uncommitted changes to
#   tracked files is not compared, since the source package holds the commit
#   alone: the script says so;
# - configures two trees that cannot name their commit, the sources without
#   COMMIT.txt and (as root) a checkout of another owner, which git refuses:
#   each must say so in a CMake warning.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/made_package.sh "$1"

# The source package, twice.
cmake --workflow --preset source >/dev/null
source_files=(build/source/rs_tools-*-source.tar.gz)
source_package=${source_files[0]##*/}
top=${source_package%.tar.gz}
(
  umask 002
  export TZ=Pacific/Kiritimati
  cmake --preset source -B "$scratch/source" >/dev/null
  cmake --build "$scratch/source" --target source_package >/dev/null
)
for file in "$source_package" "$source_package.sha256"; do
  if ! cmp "build/source/$file" "$scratch/source/$file"; then
    echo "$file differs between two builds of the same commit"
    exit 1
  fi
done
echo "$source_package: the same in both builds ($(cut -d ' ' -f 1 "build/source/$source_package.sha256"))"

# What it holds.
tar -tzf "build/source/$source_package" | grep -v '/$' | sed "s|^$top/||" | sort >"$scratch/held"
{ git ls-tree -r --name-only HEAD; echo COMMIT.txt; } | sort >"$scratch/tracked"
if ! diff "$scratch/tracked" "$scratch/held"; then
  echo "$source_package holds other files than the commit's (< tracked, > packed)"
  exit 1
fi
mkdir "$scratch/unpacked"
tar -xzf "build/source/$source_package" -C "$scratch/unpacked"
tree=$scratch/unpacked/$top
if ! grep -qx "commit=$(git rev-parse HEAD)" "$tree/COMMIT.txt"; then
  echo "$top/COMMIT.txt names another commit than $(git rev-parse HEAD)"
  exit 1
fi
echo "$source_package: the $(wc -l <"$scratch/tracked") files of commit $(git rev-parse --short=12 HEAD)"

# The binary package from it, with the machine's licence texts out of sight.
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "NOT COMPARED: the checkout has uncommitted changes to tracked files, which" \
       "$source_package (the commit alone) lacks; commit them to compare $package"
else
  build_it="umask 002; export TZ=Pacific/Kiritimati; cd '$tree' && cmake --workflow --preset $preset"
  hide="mkdir -p '$scratch/empty'"
  for folder in /usr/share/common-licenses /usr/share/doc; do
    [ -d "$folder" ] && hide+=" && mount --bind '$scratch/empty' $folder"
  done
  if unshare -m true 2>/dev/null; then
    unshare -m sh -c "$hide && $build_it" >"$scratch/rebuild.log" 2>&1 ||
      { tail -n 30 "$scratch/rebuild.log"; exit 1; }
    hidden="with /usr/share/common-licenses and /usr/share/doc hidden"
  else
    sh -c "$build_it" >"$scratch/rebuild.log" 2>&1 || { tail -n 30 "$scratch/rebuild.log"; exit 1; }
    hidden="with the licence folders in place (unshare -m is refused here)"
  fi
  for file in "$package" "$package.sha256"; do
    if ! cmp "$first/$file" "$tree/build/$preset/$file"; then
      echo "$file differs when built from $source_package"
      exit 1
    fi
  done
  echo "$package: the same when built from $source_package, $hidden"
fi

# Sources that cannot name their commit say so.
expect_warning() {  # <what> <source folder> <words of the warning>
  if cmake -S "$2" -B "$scratch/configure-$1" -G Ninja -DBUILD_TESTING=OFF \
       >"$scratch/configure-$1.log" 2>&1 &&
     grep -q "^CMake Warning" "$scratch/configure-$1.log" &&
     tr -s ' \n' ' ' <"$scratch/configure-$1.log" | grep -qF "$3"; then
    echo "$1: configuring warns: $3"
  else
    cat "$scratch/configure-$1.log"
    echo "$1: configuring gave no warning \"$3\""
    exit 1
  fi
}
rm "$tree/COMMIT.txt"
rm -rf "$tree/build"
expect_warning "no git, no COMMIT.txt" "$tree" "is neither a git checkout nor a source package"
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  git clone -q "$PWD" "$scratch/owned"
  chown -R nobody "$scratch/owned"
  expect_warning "another owner's checkout" "$scratch/owned" "dubious ownership"
else
  echo "another owner's checkout: not tried (it needs root, to give the checkout to nobody)"
fi
