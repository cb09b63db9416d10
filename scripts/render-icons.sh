#!/usr/bin/env bash
# Renders the program's PNG icons from res/icons/quorbel.svg (Debian package
# librsvg2-bin). Run after changing the SVG and commit the PNGs with it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$top/res/icons/quorbel.svg" \
        -o "$top/res/icons/quorbel-$size.png"
done
