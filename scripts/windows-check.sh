#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Korvane for 64-bit Windows with mingw-w64, the window
# included (against the static Qt that scripts/windows-qt.sh builds and
# caches), and checks the result under wine: every test program, the
# window's on the offscreen platform, the FT232R ones on our stand-in
# ftd2xx.dll, which stays beside them; korvane.exe starting on the simulated
# chip; korvane-cli.exe on a missing port, a bad port name, and flashing and
# reading back the examples on a simulated COM12. CI runs it after the Linux
# tests; scripts/test.sh does not.
#
# The build goes to build-windows/ (or $KORVANE_WINDOWS_BUILD); logs to its
# logs/ folder. Ends with one line per step and exits non-zero if any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KORVANE_WINDOWS_BUILD:-$root/build-windows}
project=$build/project
logs=$build/logs
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$logs"

summary=()
status=0
total_passed=0
total_failed=0
total_skipped=0

fail() {
  echo "windows-check: $*" >&2
  exit 1
}

# ---- steps and their times ----------------------------------------------
step_name=""
step_start=0
begin_step() {
  step_name=$1
  step_start=$EPOCHREALTIME
  echo "windows-check: $step_name ..."
}
# end_step RESULT: one summary line with the step's wall time.
end_step() {
  local seconds
  seconds=$(awk -v a="$step_start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  summary+=("$(printf '%-34s %7s s  %s' "$step_name" "$seconds" "$1")")
}
count_check() {  # count_check OK|FAILED
  if [ "$1" = ok ]; then
    total_passed=$((total_passed + 1))
  else
    total_failed=$((total_failed + 1))
    status=1
  fi
}

# ---- tools: the cross compiler, wine, GoogleTest's sources, Qt's host tools
# All of them are in the one package list (scripts/packages.txt).
begin_step "packages"
bash scripts/setup.sh >"$logs/setup.log" 2>&1 || fail "scripts/setup.sh failed (see $logs/setup.log)"
end_step "ok"
wine=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
toolchain=$root/cmake/mingw-w64.cmake
fonts=/usr/share/fonts/truetype/dejavu
[ -d "$fonts" ] || fail "$fonts is missing (Debian package fonts-dejavu-core)"

# ---- Qt and libjpeg for mingw (built once, then cached) -------------------
begin_step "Qt for Windows"
bash scripts/windows-qt.sh >"$logs/windows-qt.log" 2>&1 ||
  fail "scripts/windows-qt.sh failed (see $logs/windows-qt.log)"
qt=$(tail -1 "$logs/windows-qt.log")
[ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ] || fail "no Qt in '$qt' (see $logs/windows-qt.log)"
end_step "$qt"

# ---- GoogleTest for mingw, from the sources libgtest-dev ships -----------
begin_step "GoogleTest for Windows"
gtest=$build/googletest
if [ ! -f "$gtest/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$gtest" >"$logs/googletest.log" 2>&1
  cmake --build "$build/googletest-build" -j "$jobs" >>"$logs/googletest.log" 2>&1
  cmake --install "$build/googletest-build" >>"$logs/googletest.log" 2>&1
fi
end_step "$gtest"

# ---- the project: no sanitizers (mingw has none), warnings still errors --
# Qt cross-built needs the build machine's own Qt for moc, rcc and uic.
begin_step "build"
if ! {
  cmake -S . -B "$project" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_FIND_ROOT_PATH="$gtest;$qt" -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr \
    -DKORVANE_SANITIZE=OFF -DKORVANE_WERROR=ON -DKORVANE_FTDI=ON &&
    cmake --build "$project" -j "$jobs"
} >"$logs/build.log" 2>&1; then
  grep -E 'error|FAILED' "$logs/build.log" | head -20 >&2 || true
  fail "the build failed (see $logs/build.log)"
fi
end_step "ok"

# ---- a fresh wine prefix with no COM ports at all ------------------------
# mountmgr is what gives a new prefix its com* links to the machine's real
# serial ports; with it disabled and every com* entry removed, a COM name
# reaches only the simulated chip or the pseudo-terminal that
# win32_loopback.py links in itself.
export WINEPREFIX=$build/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;mountmgr.sys=d"
unset DISPLAY WAYLAND_DISPLAY
# Wine keeps the Unix QT_* variables from Windows programs and passes
# WINEQT_* on under the QT_* name instead: headless, with fonts to draw.
export WINEQT_QPA_PLATFORM=offscreen
export WINEQT_QPA_FONTDIR="Z:${fonts//\//\\}"

drop_com_links() {
  find "$WINEPREFIX/dosdevices" -mindepth 1 -maxdepth 1 -iname 'com*' -exec rm -f {} +
  if [ -n "$(find "$WINEPREFIX/dosdevices" -mindepth 1 -maxdepth 1 -iname 'com*')" ]; then
    echo "windows-check: cannot clear the COM links in $WINEPREFIX/dosdevices" >&2
    exit 1
  fi
}

begin_step "wine prefix"
rm -rf "$WINEPREFIX"
"$wine" wineboot -i >"$logs/wineboot.log" 2>&1
"$WINESERVER" -w
drop_com_links
end_step "$WINEPREFIX"

# ---- korvane.exe is one file: every DLL it names comes with Windows ------
begin_step "korvane.exe stands alone"
dlls=$(x86_64-w64-mingw32-objdump -p "$project/app/korvane.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
# API sets (api-ms-win-...) are names the loader resolves, not files.
foreign=()
for dll in $dlls; do
  case "${dll,,}" in api-ms-win-* | ext-ms-win-*) continue ;; esac
  [ -n "$(find "$WINEPREFIX/drive_c/windows/system32" -maxdepth 1 -iname "$dll")" ] || foreign+=("$dll")
done
if [ -z "$dlls" ] || [ ${#foreign[@]} -gt 0 ]; then
  echo "windows-check: korvane.exe needs DLLs Windows does not have: ${foreign[*]:-(none read)}" >&2
  count_check FAILED
  end_step "FAILED: ${foreign[*]:-no import table read}"
else
  count_check ok
  end_step "ok, $(echo "$dlls" | wc -w) system DLLs, $(($(stat -c %s "$project/app/korvane.exe") / 1048576)) MB"
fi

# ---- the stand-in ftd2xx.dll stays with the tests ------------------------
# Our FT232R model behind FTDI's calls must never sit beside the programs a
# user gets (nor, then, in the zip): there it would take the real driver's place.
begin_step "ftd2xx.dll only beside the tests"
strays=$(find "$project/app" "$project/cli" -maxdepth 1 -iname 'ftd2xx*.dll' 2>/dev/null)
if [ ! -f "$project/tests/ftdi/ftd2xx.dll" ] || [ -n "$strays" ]; then
  count_check FAILED
  end_step "FAILED: stand-in in tests/ftdi: $([ -f "$project/tests/ftdi/ftd2xx.dll" ] && echo yes || echo no), beside the programs: ${strays:-none}"
else
  count_check ok
  end_step "ok"
fi

# ---- the test programs -----------------------------------------------------
# Runs one test executable (under wine, or under a harness that starts wine)
# and adds its GoogleTest counts to the totals.
run_tests() {
  local name=$1
  shift
  begin_step "$name"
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
  elif [ "$rc" -eq 0 ] && [ "$passed" -eq 0 ] && [ "$skipped" -eq 0 ]; then
    failed=1  # ran nothing: not a pass
    echo "windows-check: $name ran no tests; see $log" >&2
  fi
  if [ "$failed" -ne 0 ]; then
    status=1
    grep -E '^\[  FAILED  \] .* \([0-9]+ ms\)$' "$log" >&2 || true
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
  end_step "$(printf '%4d passed, %d failed, %d skipped' "$passed" "$failed" "$skipped")"
}

# Every test program the build made; the one that needs a COM port runs
# behind the pseudo-terminal harness.
mapfile -t test_programs < <(find "$project/tests" -name '*_tests.exe' | sort)
[ ${#test_programs[@]} -gt 0 ] || fail "no test programs in $project/tests"
for exe in "${test_programs[@]}"; do
  name=$(basename "$exe" .exe)
  case $name in
    korvane_win32_port_tests)
      run_tests "$name" python3 "$root/tests/serial/win32_loopback.py" 5 12 -- "$wine" "$exe" ;;
    *)
      run_tests "$name" "$wine" "$exe" ;;
  esac
done

# What an 8 KB image costs over the D2XX seam: modelled in-process against
# the model alone, and a whole korvane-cli.exe run on the stand-in.
for line in "8 KB write and verify:" "korvane-cli.exe flash code_8k.hex"; do
  figure=$(grep -h -m1 -F "$line" "$logs"/korvane_ftdi_tests.log "$logs"/korvane_e2e_tests.log 2>/dev/null | head -1)
  [ -n "$figure" ] && summary+=("  D2XX stand-in: $figure")
done

# ---- korvane.exe itself: starts and keeps running -------------------------
# The window has no switch to end itself, and offscreen it has no window a
# close message could reach: it counts as started when it is still running
# after a few seconds with its window shown (the offscreen platform says so
# for a window of fixed size) and nothing else said; then it is ended.
begin_step "korvane.exe starts"
drop_com_links
smoke=$build/smoke
rm -rf "$smoke"
mkdir -p "$smoke"
(
  cd "$smoke"
  export KORVANE_COM1=sim KORVANE_SIM_CLOCK=virtual KORVANE_SIM_STATE=$smoke/chip.bin
  export WINEQT_FORCE_STDERR_LOGGING=1
  exec "$wine" "$project/app/korvane.exe"
) >"$logs/korvane.log" 2>&1 &
korvane_pid=$!
for _ in $(seq 1 20); do
  grep -q 'propagateSizeHints' "$logs/korvane.log" 2>/dev/null && break
  kill -0 "$korvane_pid" 2>/dev/null || break
  sleep 0.5
done
sleep 2
korvane_result=ok
if ! kill -0 "$korvane_pid" 2>/dev/null; then
  korvane_result="FAILED: ended by itself (see $logs/korvane.log)"
elif ! grep -q 'propagateSizeHints' "$logs/korvane.log"; then
  korvane_result="FAILED: no window shown (see $logs/korvane.log)"
elif grep -v 'propagateSizeHints' "$logs/korvane.log" | tr -d '\r' | grep -q .; then
  korvane_result="FAILED: it said something (see $logs/korvane.log)"
fi
kill "$korvane_pid" 2>/dev/null || true
wait "$korvane_pid" 2>/dev/null || true
[ "$korvane_result" = ok ] && count_check ok || count_check FAILED
end_step "$korvane_result"
"$WINESERVER" -w

# ---- korvane-cli.exe: the acceptance runs ----------------------------------
cli=$project/cli/korvane-cli.exe
cli_state=$build/cli-state
rm -rf "$cli_state"
mkdir -p "$cli_state"

# cli_run LOG ARGS...: runs korvane-cli.exe, its output in LOG; sets cli_rc.
cli_run() {
  local log=$1
  shift
  drop_com_links
  cli_rc=0
  timeout 300 "$wine" "$cli" "$@" >"$log" 2>&1 || cli_rc=$?
  sed -i 's/\r$//' "$log"
}

# A missing port: exit 4, and the system's own text for a file that is not
# there in the message (cmd gets it from the system just the same).
begin_step "korvane-cli: missing COM7"
cli_run "$logs/cli-com7.log" signature --port COM7
system_text=$("$wine" cmd /c 'type C:\korvane-no-such-file' 2>&1 | tr -d '\r' | grep -m1 . | sed 's/\.$//') || true
if [ "$cli_rc" -eq 4 ] && [ -n "$system_text" ] &&
  grep -q 'COM7.*lässt sich nicht öffnen: ' "$logs/cli-com7.log" &&
  grep -qF "($system_text)" "$logs/cli-com7.log"; then
  count_check ok
  end_step "ok, exit 4: $(grep -m1 COM7 "$logs/cli-com7.log")"
else
  count_check FAILED
  end_step "FAILED: exit $cli_rc, system text '$system_text' (see $logs/cli-com7.log)"
fi

begin_step "korvane-cli: port COM0"
cli_run "$logs/cli-com0.log" signature --port COM0
if [ "$cli_rc" -eq 2 ] && grep -q 'COM0' "$logs/cli-com0.log"; then
  count_check ok
  end_step "ok, exit 2"
else
  count_check FAILED
  end_step "FAILED: exit $cli_rc (see $logs/cli-com0.log)"
fi

# Flash, then read back in a second process, which finds the chip through its
# state file; the read-back must hold exactly the image's bytes.
same_bytes() {
  python3 - "$1" "$2" <<'EOF'
import sys

def load(path):
    data, base, ended = {}, 0, False
    with open(path, newline="") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line:
                continue
            assert line[0] == ":" and not ended, f"{path}:{number}: not a record"
            raw = bytes.fromhex(line[1:])
            assert len(raw) == raw[0] + 5, f"{path}:{number}: wrong length"
            assert sum(raw) % 256 == 0, f"{path}:{number}: wrong checksum"
            kind, address, payload = raw[3], raw[1] << 8 | raw[2], raw[4:-1]
            if kind == 0:
                for i, b in enumerate(payload):
                    assert base + address + i not in data, f"{path}:{number}: address twice"
                    data[base + address + i] = b
            elif kind == 1:
                ended = True
            elif kind == 2:
                base = (payload[0] << 8 | payload[1]) << 4
            elif kind == 4:
                base = (payload[0] << 8 | payload[1]) << 16
    assert ended, f"{path}: no end record"
    return data

written, read = load(sys.argv[1]), load(sys.argv[2])
# The read-back leaves out what reads erased (0xFF), as the image may too.
differ = [a for a in sorted(set(written) | set(read)) if written.get(a, 0xFF) != read.get(a, 0xFF)]
if differ:
    a = differ[0]
    sys.exit(f"{len(differ)} bytes differ, first at 0x{a:04X}: "
             f"written {written.get(a, 0xFF):02X}, read {read.get(a, 0xFF):02X}")
print(f"{len(written)} bytes written, {len(read)} read back, all equal")
EOF
}

for image in blink firmware; do
  begin_step "korvane-cli: $image.hex on COM12"
  result=""
  (
    export KORVANE_COM12=sim KORVANE_SIM_CLOCK=virtual KORVANE_SIM_STATE=$cli_state/$image.bin
    cli_run "$logs/cli-$image-flash.log" flash "$root/examples/$image.hex" --port COM12
    echo "$cli_rc" >"$cli_state/$image-flash.rc"
    cli_run "$logs/cli-$image-read.log" read "$cli_state/$image-back.hex" --port COM12
    echo "$cli_rc" >"$cli_state/$image-read.rc"
  )
  flash_rc=$(cat "$cli_state/$image-flash.rc")
  read_rc=$(cat "$cli_state/$image-read.rc")
  if [ "$flash_rc" -ne 0 ] || [ "$read_rc" -ne 0 ]; then
    result="FAILED: flash exit $flash_rc, read exit $read_rc (see $logs/cli-$image-*.log)"
  elif ! compared=$(same_bytes "$root/examples/$image.hex" "$cli_state/$image-back.hex" 2>&1); then
    result="FAILED: $compared"
  else
    result="ok, $compared"
  fi
  [[ $result == ok* ]] && count_check ok || count_check FAILED
  end_step "$result"
done

"$WINESERVER" -w
drop_com_links

echo
echo "Windows build under wine ($project):"
for line in "${summary[@]}"; do echo "  $line"; done
echo "windows: $total_passed passed, $total_failed failed, $total_skipped skipped"
exit $status
