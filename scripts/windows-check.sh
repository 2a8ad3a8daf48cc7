#!/usr/bin/env bash
# Cross-builds the Qt-free part of Korvane for 64-bit Windows with mingw-w64
# and runs its tests under wine, including the Win32 serial backend on a
# pseudo-terminal posing as a COM port. Not part of scripts/test.sh or CI.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
jobs=$(nproc 2>/dev/null || echo 2)

# ---- tools: the cross compiler, wine, and GoogleTest's sources ----------
packages=(cmake ninja-build libgtest-dev g++-mingw-w64-x86-64-posix wine64 python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
wine=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
toolchain=$root/cmake/mingw-w64.cmake

# ---- GoogleTest for mingw, from the sources libgtest-dev ships -----------
gtest=$build/googletest
if [ ! -f "$gtest/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$build/googletest-build" -j "$jobs"
  cmake --install "$build/googletest-build" >/dev/null
fi

# ---- the project: no sanitizers (mingw has none), warnings still errors --
cmake -S . -B "$build/project" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_FIND_ROOT_PATH="$gtest" \
  -DKORVANE_SANITIZE=OFF -DKORVANE_WERROR=ON >/dev/null
cmake --build "$build/project" -j "$jobs"

# ---- a fresh wine prefix with no COM ports at all ------------------------
# mountmgr is what gives a new prefix its com* links to the machine's real
# serial ports; with it disabled and every com* entry removed, a COM name
# reaches only the pseudo-terminal that win32_loopback.py links in itself.
export WINEPREFIX=$build/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;mountmgr.sys=d"
unset DISPLAY WAYLAND_DISPLAY

drop_com_links() {
  find "$WINEPREFIX/dosdevices" -mindepth 1 -maxdepth 1 -iname 'com*' -exec rm -f {} +
  if [ -n "$(find "$WINEPREFIX/dosdevices" -mindepth 1 -maxdepth 1 -iname 'com*')" ]; then
    echo "windows-check: cannot clear the COM links in $WINEPREFIX/dosdevices" >&2
    exit 1
  fi
}

logs=$build/logs
mkdir -p "$logs"
rm -rf "$WINEPREFIX"
"$wine" wineboot -i >"$logs/wineboot.log" 2>&1
"$WINESERVER" -w
drop_com_links

# ---- the tests -----------------------------------------------------------
total_passed=0
total_failed=0
total_skipped=0
summary=()
status=0

# Runs one test executable (under wine, or under a harness that starts wine)
# and adds its GoogleTest counts to the totals.
run_tests() {
  local name=$1
  shift
  drop_com_links
  local log=$logs/$name.log
  local rc=0
  timeout 900 "$@" >"$log" 2>&1 || rc=$?
  sed -i 's/\r$//' "$log"  # wine's console ends lines the Windows way
  local passed failed skipped
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -1)
  skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?[.,].*/\1/p' "$log" | tail -1)
  # One line with the time taken per failed test, whether or not the run
  # got as far as its closing count.
  failed=$(grep -c -E '^\[  FAILED  \] .* \([0-9]+ ms\)$' "$log" || true)
  passed=${passed:-0}
  failed=${failed:-0}
  skipped=${skipped:-0}
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1  # crashed or timed out before GoogleTest could count
    echo "windows-check: $name exited with status $rc; see $log" >&2
  fi
  if [ "$failed" -ne 0 ]; then
    status=1
    grep -E '^\[  FAILED  \] .* \([0-9]+ ms\)$' "$log" >&2 || true
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
  summary+=("$(printf '%-26s %4d passed, %d failed, %d skipped' "$name" "$passed" "$failed" "$skipped")")
}

tests=$build/project/tests
for folder in serial image isp sim terminal; do
  run_tests "korvane_${folder}_tests" "$wine" "$tests/$folder/korvane_${folder}_tests.exe"
done
run_tests korvane_win32_port_tests \
  python3 "$root/tests/serial/win32_loopback.py" 5 12 -- \
  "$wine" "$tests/serial/korvane_win32_port_tests.exe"

# korvane-cli on the simulated chip: flash and read back in separate
# processes, which share the chip through its state file and lock.
cli_state=$build/cli-state
rm -rf "$cli_state"
cli_result="ok"
if ! (
  export KORVANE_SIM_CLOCK=virtual KORVANE_SIM_STATE=$cli_state/chip.bin
  "$wine" "$build/project/cli/korvane-cli.exe" flash "$root/examples/blink.hex" --port sim &&
    "$wine" "$build/project/cli/korvane-cli.exe" read "$cli_state/readback.hex" --port sim
) >"$logs/korvane-cli.log" 2>&1 ||
  [ "$(head -1 "$root/examples/blink.hex" | tr -d '\r')" != \
    "$(head -1 "$cli_state/readback.hex" | tr -d '\r')" ]; then
  cli_result="FAILED (see $logs/korvane-cli.log)"
  status=1
  total_failed=$((total_failed + 1))
else
  total_passed=$((total_passed + 1))
fi
summary+=("$(printf '%-26s flash and read back on the simulated chip: %s' korvane-cli "$cli_result")")

"$WINESERVER" -w
drop_com_links

echo
echo "Windows build under wine ($build/project):"
for line in "${summary[@]}"; do echo "  $line"; done
echo "windows: $total_passed passed, $total_failed failed, $total_skipped skipped"
exit $status
