#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the Start page's circuit pictures from adapter.svg (German) and
# adapter_en.svg (English) into adapter.jpg and adapter_en.jpg (342 x 242,
# baseline, no chroma subsampling so thin lines stay sharp).
# Only needed after changing a drawing: the JPEGs are committed, and neither
# the build nor CI runs this. Needs librsvg2-bin and imagemagick.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert  # /usr/local/bin/convert may be a stand-in
identify=/usr/bin/identify
tmp=$(mktemp --suffix=.png)
trap 'rm -f "$tmp"' EXIT
for picture in adapter adapter_en; do
  rsvg-convert --width 342 --height 242 --background-color white "$picture.svg" -o "$tmp"
  "$convert" "$tmp" -strip -interlace none -sampling-factor 1x1 -quality 92 \
    -type TrueColor "$picture.jpg"
  if [ -x "$identify" ]; then "$identify" "$picture.jpg"; fi
done
