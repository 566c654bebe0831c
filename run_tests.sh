#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test of the project; stops at the first failure.
#
#   ./run_tests.sh
#
# FUZZ_SECONDS sets how long each fuzz target runs (default 45).
# The stages need: cmake, ninja, g++, clang++ with its sanitizer and libFuzzer
# runtimes, clang-format, clang-tidy with run-clang-tidy (and Python 3 for
# it), GoogleTest (its sources too, for the cross builds),
# g++-mingw-w64-x86-64, wine, g++-s390x-linux-gnu, qemu-user,
# g++-i686-linux-gnu, a kernel that runs 32-bit x86 programs, and git for
# the source package (whose rebuild hides the machine's licence folders with
# unshare where it is allowed to);
# the round trips through image programs want ImageMagick, GraphicsMagick,
# Pillow for /usr/bin/python3, netpbm, and GIMP and Krita with Xvfb, and
# are skipped without them unless RS_REQUIRE_EDITORS is set; the count of
# system calls wants strace, and is skipped without it.
# .ci/run installs them on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")"
fuzz_seconds=${FUZZ_SECONDS:-45}

# Each stage's time, printed at the end.
timings=()
stage_name=""
stage_start=$SECONDS
stage() {
  if [ -n "$stage_name" ]; then
    timings+=("$(printf '%5d s  %s' $((SECONDS - stage_start)) "$stage_name")")
  fi
  stage_name="$*"
  stage_start=$SECONDS
  if [ $# -gt 0 ]; then
    printf '\n==== %s\n' "$*"
  fi
}

# The test preset checks the formatting too (the test "formatting").
stage "tests: optimised g++ build, warnings as errors"
cmake --workflow --preset test

stage "static checks (clang-tidy)"
# Every source file of ours that this build compiled, all of them in this
# folder but outside the build folders (the benchmarks' Google Benchmark
# target, for one, is left out where the library is missing). Debian's
# clang-tidy package ships run-clang-tidy; clang-tidy-N ships
# run-clang-tidy-N.
run_clang_tidy=$(command -v run-clang-tidy || compgen -c run-clang-tidy- | sort -V | tail -n 1)
"$run_clang_tidy" -p build/test -quiet "^$PWD/(?!build/)" 2>&1 |
  { grep -v -e 'warnings generated\.$' -e ' -p=build/test ' || true; }

stage "tests with AddressSanitizer and UndefinedBehaviorSanitizer (clang++)"
cmake --workflow --preset asan

stage "fuzzing, ${fuzz_seconds} s a target"
fuzz=build/asan/fuzz
bash fuzz/make_seeds.sh build/asan/tools/sample_archive build/asan/rs_extract/rs_extract "$fuzz/seeds"
for target in fuzz_archive_scan fuzz_image_file; do
  mkdir -p "$fuzz/corpus/$target" "$fuzz/findings"
  # Archives are mutated as their first 4 KiB: many small records a second
  # rather than a few large ones, each of which is round-tripped in full.
  # The seeds, with records of the largest size, run once whole first.
  max_len=()
  if [ "$target" = fuzz_archive_scan ]; then
    max_len=(-max_len=4096)
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$fuzz/$target" "$fuzz/seeds/$target"/* >"$fuzz/$target.seeds.log" 2>&1 ||
      { tail -n 60 "$fuzz/$target.seeds.log"; echo "$target failed on a seed"; exit 1; }
  fi
  status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$fuzz/$target" "${max_len[@]}" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
    -artifact_prefix="$fuzz/findings/$target-" "$fuzz/corpus/$target" "$fuzz/seeds/$target" "fuzz/regressions/$target" \
    >"$fuzz/$target.log" 2>&1 || status=$?
  grep -E '^(Done |stat::(number_of_executed_units|new_units_added|peak_rss_mb))' "$fuzz/$target.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$fuzz/$target.log"
    echo "$target found a fault; the input is in $fuzz/findings"
    exit 1
  fi
done

stage "Windows programs and zip (MinGW-w64): end-to-end and package tests under wine, the zip built twice"
cmake --workflow --preset windows
WINEDEBUG=-all wineboot --init >/dev/null 2>&1 || true
cmake --workflow --preset test-windows
timeout 600 tests/package_twice.sh windows

stage "Linux tar.gz (static x86-64): package tests, the tar.gz built twice and from the source package"
cmake --workflow --preset linux
cmake --workflow --preset test-linux
timeout 600 tests/package_twice.sh linux
timeout 600 tests/source_package.sh linux

stage "big-endian programs (s390x, under qemu-s390x): library and end-to-end tests"
cmake --workflow --preset s390x
cmake --workflow --preset test-s390x

stage "32-bit programs (i686): library and end-to-end tests"
cmake --workflow --preset i686
cmake --workflow --preset test-i686

stage
printf '\n==== time per stage\n'
printf '%s\n' "${timings[@]}"
printf '%5d s  in all\n' "$SECONDS"
