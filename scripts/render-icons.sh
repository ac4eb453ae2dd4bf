#!/usr/bin/env bash
# Renders the application icon's PNG sizes from res/icons/tavolix.svg, and
# the Windows icon tavolix.ico from those PNGs.
# Needs rsvg-convert (Debian package librsvg2-bin) and ImageMagick's convert
# (package imagemagick). Run after editing the SVG and commit the PNGs and the
# .ico with it: builds take them as they are.
set -euo pipefail
cd "$(dirname "$0")/../res/icons"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" tavolix.svg -o "tavolix-$size.png"
done
convert -strip tavolix-16.png tavolix-32.png tavolix-48.png tavolix-64.png tavolix-128.png \
  tavolix-256.png tavolix.ico
