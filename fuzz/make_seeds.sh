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
# The archive under the tools' own name, the only file in the fresh folder.
"$sample_archive" make >/dev/null
archive=$(ls)
cp "$archive" "$out/fuzz_archive_scan/sample"
head -c 4096 "$archive" >"$out/fuzz_archive_scan/sample-start"
tail -c 600 "$archive" >"$out/fuzz_archive_scan/sample-end"

# Each listing line: the record's offset in hexadecimal, then its file's name.
"$rs_extract" | sed -n 's/^0x *\([0-9A-F]*\): \([^ ]*\)  .*/\1 \2/p' |
  while read -r hex name; do
    start=$((16#$hex))
    {
      dd if="$archive" bs=1 skip="$start" count=5 status=none
      cat "$name"
    } >"$out/fuzz_image_file/${name%.*}"
  done
