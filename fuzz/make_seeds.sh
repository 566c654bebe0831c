#!/usr/bin/env bash
# Seed corpora for the fuzz targets, made from the sample archive:
#   make_seeds.sh SAMPLE_ARCHIVE RS_EXTRACT OUT_DIR
# OUT_DIR/fuzz_archive_scan gets the archive and pieces of it;
# OUT_DIR/fuzz_image_file gets each extracted picture behind its record header.
set -euo pipefail
sample_archive=$(realpath "$1")
rs_extract=$(realpath "$2")
out=$(realpath -m "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$out/fuzz_archive_scan" "$out/fuzz_image_file"
cd "$work"
"$sample_archive" make >/dev/null
cp QV7_rs.bin "$out/fuzz_archive_scan/sample"
head -c 4096 QV7_rs.bin >"$out/fuzz_archive_scan/sample-start"
tail -c 600 QV7_rs.bin >"$out/fuzz_archive_scan/sample-end"

"$rs_extract" | sed -n 's/^0x *\([0-9A-F]*\): \(img[0-9]*\.tga\).*/\1 \2/p' |
  while read -r hex name; do
    start=$((16#$hex))
    {
      dd if=QV7_rs.bin bs=1 skip="$start" count=5 status=none
      cat "$name"
    } >"$out/fuzz_image_file/${name%.tga}"
  done
