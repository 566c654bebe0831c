#!/usr/bin/env bash
# Builds and runs every test of the project. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")"

echo "== tests (optimised build, warnings as errors)"
cmake --workflow --preset test
