#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Seed corpora for the fuzz targets, made from the sample archive:
#   make_seeds.sh SAMPLE_ARCHIVE RS_EXTRACT OUT_DIR
# OUT_DIR/fuzz_archive_scan gets the archive and pieces of it;
# OUT_DIR/fuzz_image_file gets each extracted picture behind its record header,
# and each again run-length encoded behind an image ID.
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

# Runs where pixels repeat and raw packets between them, behind a short image
# ID: what editors save by default.
python3 - "$out/fuzz_image_file" <<'EOF'
import pathlib
import sys

for seed in sorted(pathlib.Path(sys.argv[1]).iterdir()):
    data = seed.read_bytes()
    record, header, block = data[:5], bytearray(data[5:23]), data[23:]
    pixels = [block[at:at + 4] for at in range(0, len(block), 4)]
    packets = bytearray()
    i = 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1:
            packets += bytes([0x80 | (run - 1)]) + pixels[i]
        else:
            while (i + run < len(pixels) and run < 128 and
                   (i + run + 1 == len(pixels) or pixels[i + run] != pixels[i + run + 1])):
                run += 1
            packets += bytes([run - 1]) + b"".join(pixels[i:i + run])
        i += run
    image_id = b"seed"
    header[0] = len(image_id)
    header[2] = 10
    (seed.parent / (seed.name + "-run-length")).write_bytes(record + header + image_id + packets)
EOF
