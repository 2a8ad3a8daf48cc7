#!/usr/bin/env bash
# Sets up, builds and runs Korvane. Until the window and the command-line
# front end exist this runs the bench: a simulated flash write and verify of
# a 2 KB and an 8 KB image into the built-in simulated ATmega8.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
exec ./build/bench/korvane-bench "$@"
