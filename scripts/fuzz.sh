#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ and
# runs each for FUZZ_SECONDS (default 60) on a copy of its seed corpus, so
# the tree is never written to. Fails on any finding (crash, sanitizer
# report, leak, timeout, out of memory, failed check) and names the file that
# reproduces it. Skips, with exit 0, where clang or its fuzzer runtime is
# missing (Debian: clang, libclang-rt-14-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc 2>/dev/null || echo 2)
cxx=${FUZZ_CXX:-clang++}

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: skipped: $cxx not found (Debian packages clang and libclang-rt-14-dev)"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
cat >"$probe/probe.cpp" <<'EOF'
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
EOF
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
  >"$probe/log" 2>&1; then
  echo "fuzz: skipped: $cxx cannot link -fsanitize=fuzzer (Debian package libclang-rt-14-dev)"
  head -n 5 "$probe/log" | sed 's/^/  /'
  exit 0
fi

# Only the fuzz targets and what they link: no window, no Qt, no tests.
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANE_FUZZ=ON -DKORVANE_SANITIZE=ON -DKORVANE_APP=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target hex_fuzz state_fuzz

status=0
summary=()

# fuzz TARGET SEEDS [libFuzzer options...]
fuzz() {
  local name=$1 seeds=$2
  shift 2
  local work=$build/run/$name
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  cp -R "$root/tests/fuzz/corpus/$seeds/." "$work/corpus/"
  local log=$work/fuzz.log
  echo "fuzz: $name for $seconds s (log: $log)"
  local rc=0
  "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/findings/" "$@" "$work/corpus" \
    >"$log" 2>&1 || rc=$?

  # A run that stops at once prints no coverage line.
  local execs rate cov
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$({ grep -o 'cov: [0-9]*' "$log" || true; } | tail -n 1 | cut -d' ' -f2)
  summary+=("$(printf '%-11s %10s execs  %7s execs/s  cov %5s  corpus %4d files' "$name" \
    "${execs:-?}" "${rate:-?}" "${cov:-?}" "$(find "$work/corpus" -type f | wc -l)")")

  local findings
  findings=$(find "$work/findings" -type f)
  if [ "$rc" -ne 0 ] || [ -n "$findings" ]; then
    status=1
    grep -E '^(==[0-9]+==ERROR|SUMMARY|hex_fuzz:|state_fuzz:|.*runtime error:)' "$log" \
      | head -n 20 >&2 || true
    [ -n "$findings" ] || tail -n 20 "$log" >&2
    for f in $findings; do
      echo "fuzz: $name: finding: $f (replay: $build/tests/fuzz/$name $f)" >&2
    done
    echo "fuzz: $name: failed (exit $rc, log: $log)" >&2
  fi
}

fuzz hex_fuzz hex -dict="$root/tests/fuzz/hex.dict"
fuzz state_fuzz state

echo
for line in "${summary[@]}"; do echo "  $line"; done
if [ "$status" -eq 0 ]; then
  echo "fuzz: no findings"
fi
exit $status
