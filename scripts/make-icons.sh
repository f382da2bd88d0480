#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG. The PNGs are kept in the repository so
# that building needs no SVG renderer; run this again after changing the drawing.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"

id=com.morvane.Spindra
for size in 16 32 48 64; do
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" --format png "$id.svg" -o "${size}x${size}/$id.png"
done
