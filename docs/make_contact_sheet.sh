#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes docs/sample-pictures.png, a contact sheet of the sample archive's
# pictures as rs_extract writes them, and docs/sample-listing.txt, the
# listing that produced them. Needs ImageMagick (montage).
#
#   docs/make_contact_sheet.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
sample_archive=$top/build/release/tools/sample_archive
"$sample_archive" make >/dev/null
"$top/build/release/rs_extract/rs_extract" >"$top/docs/sample-listing.txt"
# A shell pattern of the image files' names, left unquoted to expand.
image_files=$("$sample_archive" names | sed -n 's/^image_files=//p')
# ImageMagick keeps a TGA file's rows in file order and takes the fourth
# byte as alpha: -auto-orient and -alpha off show the pictures as they are.
# Small pictures are enlarged without smoothing, so each pixel stays visible.
montage -label '%f' $image_files -auto-orient -alpha off -filter point \
  -geometry '160x120+8+8' -tile 4x -background '#e4e4e4' "$top/docs/sample-pictures.png"
echo "wrote docs/sample-pictures.png and docs/sample-listing.txt"
