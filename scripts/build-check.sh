#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Korvane the way a distribution would: without a preset, so without
# -Werror, once as a plain Release build and once with Debian's default
# hardening flags. Fails when either build fails or the compiler warns at all:
# -O3 and _FORTIFY_SOURCE bring warnings the preset builds never see.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
status=0

# check NAME CXXFLAGS CMAKE-ARGS...
check() {
  local name=$1 flags=$2
  shift 2
  local dir=build-check/$name
  local log=build-check/$name.log
  # From scratch: an incremental build would not show the warnings of files
  # it does not recompile, and CXXFLAGS only counts at the first configure.
  rm -rf "$dir"
  mkdir -p build-check
  if ! { CXXFLAGS=$flags cmake -S . -B "$dir" -G Ninja "$@" &&
         cmake --build "$dir" -j "$jobs"; } >"$log" 2>&1; then
    grep -i -E 'error|FAILED' "$log" | head -n 40 >&2 || tail -n 40 "$log" >&2
    echo "build-check: $name: the build failed (log: $log)" >&2
    status=1
    return
  fi
  if grep -n 'warning:' "$log" >&2; then
    echo "build-check: $name: the compiler warned (log: $log)" >&2
    status=1
    return
  fi
  echo "build-check: $name: built without warnings"
}

check release "" -DCMAKE_BUILD_TYPE=Release
# What a distribution ships; the tests' own code was checked at -O3 above.
check debian-hardening \
  "-O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security" \
  -DCMAKE_BUILD_TYPE=None -DKORVANE_TESTS=OFF
exit $status
