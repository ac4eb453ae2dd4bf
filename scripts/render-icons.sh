#!/usr/bin/env bash
# Renders the application icon's PNG sizes from res/icons/tavolix.svg.
# Needs rsvg-convert (Debian package librsvg2-bin). Run after editing the SVG
# and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")/../res/icons"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" tavolix.svg -o "tavolix-$size.png"
done
