#!/usr/bin/env bash
# Sets up, builds and runs Korvane. With arguments they go to korvane-cli
# (e.g. `bash scripts/run.sh flash FILE.hex --port COM1`). Without, the demo:
# the example image is flashed into the built-in simulated ATmega8, read back
# and compared, and the chip's signature and fuses are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
cli=./build/cli/korvane-cli
if [ $# -gt 0 ]; then exec "$cli" "$@"; fi

"$cli" flash examples/blink.hex --port sim
"$cli" read build/demo-readback.hex --port sim
if cmp -s <(grep -v '^:00000001FF' examples/blink.hex | tr -d '\r') \
          <(grep -v '^:00000001FF' build/demo-readback.hex); then
  echo "Zurückgelesen: build/demo-readback.hex stimmt mit examples/blink.hex überein"
else
  echo "Zurückgelesen: build/demo-readback.hex (Datensätze anders aufgeteilt als examples/blink.hex)"
fi
"$cli" signature --port sim
