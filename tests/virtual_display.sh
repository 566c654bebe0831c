#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# virtual_display.sh COMMAND [ARGUMENT...]
#
# Runs COMMAND with DISPLAY naming an Xvfb server of its own, which is
# stopped when COMMAND ends. The server picks a free display number itself
# and writes it to the pipe given by -displayfd once it accepts clients, so
# that runs started together can never pick the same number: a search of
# /tmp/.X*-lock before the server starts (as xvfb-run -a does) can.
set -euo pipefail

errors=$(mktemp)
exec {display_fd}< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24 2>"$errors")
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$errors"' EXIT

if ! read -r display <&"$display_fd"; then
  echo "Xvfb did not start:" >&2
  cat "$errors" >&2
  exit 1
fi
exec {display_fd}<&-
DISPLAY=:$display "$@"
