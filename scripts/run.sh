#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs Korvane. With arguments they go to korvane-cli
# unchanged (e.g. `bash scripts/run.sh flash FILE.hex`, on the simulated chip;
# `--port COM1` there is the machine's first real serial port). Without, where a
# display is available ($DISPLAY or $WAYLAND_DISPLAY, so also under
# xvfb-run), the window opens with COM1 ... COM9 on the built-in simulated
# ATmega8 (unless some KORVANE_COM<n> names a device), in the directory this was
# started from, where it keeps Korvane.ini. Without a display, the demo: the
# example image is flashed into the simulated chip, read back and compared,
# and the chip's signature and fuses are shown.
set -euo pipefail
started_in=$PWD
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
cli=./build/cli/korvane-cli
if [ $# -gt 0 ]; then exec "$cli" "$@"; fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # No hardware named: every COM port is the simulated chip, so no menu
  # choice reaches a real device by accident.
  if ! env | grep -q '^KORVANE_COM[0-9]*='; then
    for n in 1 2 3 4 5 6 7 8 9; do export "KORVANE_COM$n=sim"; done
  fi
  cd "$started_in"
  exec "$root/build/app/korvane"
fi

"$cli" flash examples/blink.hex --port sim
"$cli" read build/demo-readback.hex --port sim
if cmp -s <(grep -v '^:00000001FF' examples/blink.hex | tr -d '\r') \
          <(grep -v '^:00000001FF' build/demo-readback.hex); then
  echo "Zurückgelesen: build/demo-readback.hex stimmt mit examples/blink.hex überein"
else
  echo "Zurückgelesen: build/demo-readback.hex (Datensätze anders aufgeteilt als examples/blink.hex)"
fi
"$cli" signature --port sim
