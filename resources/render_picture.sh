#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the Start page's circuit picture from adapter.svg into adapter.jpg
# (342 x 242, baseline, no chroma subsampling so thin lines stay sharp).
# Only needed after changing the drawing: the JPEG is committed, and neither
# the build nor CI runs this. Needs librsvg2-bin and imagemagick.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert  # /usr/local/bin/convert may be a stand-in
tmp=$(mktemp --suffix=.png)
trap 'rm -f "$tmp"' EXIT
rsvg-convert --width 342 --height 242 --background-color white adapter.svg -o "$tmp"
"$convert" "$tmp" -strip -interlace none -sampling-factor 1x1 -quality 92 \
  -type TrueColor adapter.jpg
identify=/usr/bin/identify
if [ -x "$identify" ]; then "$identify" adapter.jpg; fi
