#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/windows-qt.sh and the folder it keeps its Qt in, with stand-ins for
# apt-get, cmake and the compilers, so that nothing is fetched or built: a run
# stopped at any step is followed by one that clears the folder and builds
# again, a finished Qt is only checked, and a folder the script never made is
# refused and left as it was.
# Usage: windows_qt_test.sh SOURCE-DIR
set -euo pipefail
source=$1
script=$source/scripts/windows-qt.sh
moc=/usr/lib/qt6/libexec/moc
skip=77

fail() {
  echo "windows-qt test: $*" >&2
  exit 1
}
# The script reads the Qt release from the host's moc, as on a real run.
[ -x "$moc" ] || {
  echo "windows-qt test: no $moc here, nothing to test" >&2
  exit $skip
}
version=$("$moc" -v | sed -n 's/^moc \([0-9.]*\).*/\1/p')

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvane-windows-qt.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# ---- stand-ins, first on PATH ----------------------------------------------
bin=$scratch/bin
mkdir -p "$bin"
for tool in x86_64-w64-mingw32-g++-posix ninja; do
  printf '#!/bin/sh\nexit 0\n' >"$bin/$tool"
done
# apt-get: source packages are two small tarballs of the host's Qt release.
cat >"$bin/apt-get" <<EOF
#!/usr/bin/env bash
set -e
for arg in "\$@"; do [ "\$arg" = source ] || continue
  mkdir -p qt/qtbase-$version jpeg/libjpeg-turbo-2.1.5
  touch jpeg/libjpeg-turbo-2.1.5/jpeglib.h jpeg/libjpeg-turbo-2.1.5/jmorecfg.h \\
    jpeg/libjpeg-turbo-2.1.5/jerror.h
  tar -cJf qt6-base_$version+dfsg.orig.tar.xz -C qt qtbase-$version
  tar -czf libjpeg-turbo_2.1.5.orig.tar.gz -C jpeg libjpeg-turbo-2.1.5
  rm -rf qt jpeg
done
EOF
# cmake: logs each call; KORVANE_TEST_STOP_AT=jpeg-build, qt-build or
# qt-install kills the script there as a time-out or Ctrl-C would, after
# that step has put in what it would have by then.
cat >"$bin/cmake" <<'EOF'
#!/usr/bin/env bash
set -e
echo "cmake $*" >>"$KORVANE_TEST_LOG"
stop() {
  [ "${KORVANE_TEST_STOP_AT:-}" = "$1" ] || return 0
  kill -KILL "$PPID"
  exit 1
}
case $1 in
  -S)
    build=$4
    mkdir -p "$build"
    for arg in "$@"; do
      case $arg in -DCMAKE_INSTALL_PREFIX=*) echo "${arg#*=}" >"$build/prefix" ;; esac
    done
    ;;
  --build)
    case $2 in
      */jpeg-build) touch "$2/libjpeg.a" "$2/jconfig.h"; stop jpeg-build ;;
      */qt-build) stop qt-build ;;
    esac
    ;;
  --install)
    prefix=$(cat "$2/prefix")
    mkdir -p "$prefix/lib/cmake/Qt6" "$prefix/include/QtCore"
    touch "$prefix/include/QtCore/QtCore"
    stop qt-install
    touch "$prefix/lib/libQt6Core.a" "$prefix/lib/cmake/Qt6/Qt6Config.cmake"
    ;;
esac
EOF
chmod +x "$bin"/*

log=$scratch/calls.log
cache=$scratch/cache/qt
# Runs the script on the cache folder; its output in $out, its status in $status.
run() {
  : >"$log"
  set +e
  out=$(PATH="$bin:$PATH" KORVANE_QT_MINGW=$cache KORVANE_TEST_LOG=$log \
    KORVANE_TEST_STOP_AT=${1:-} bash "$script" 2>&1)
  status=$?
  set -e
}
# The folder holds a whole Qt of this build and nothing a run before left.
expect_fresh_qt() {
  local what=$1
  [ "$status" -eq 0 ] || fail "$what: exit $status: $out"
  [ "$(tail -1 <<<"$out")" = "$cache" ] || fail "$what: the last line is not the folder: $out"
  [ -s "$cache/.korvane-complete" ] || fail "$what: no stamp"
  for file in lib/libjpeg.a include/jpeglib.h lib/libQt6Core.a lib/cmake/Qt6/Qt6Config.cmake; do
    [ -f "$cache/$file" ] || fail "$what: $file missing"
  done
  [ ! -e "$cache/lib/left-behind.a" ] || fail "$what: a stopped run's file is still there"
}

# ---- a run stopped at each step, then the next run -------------------------
for step in jpeg-build qt-build qt-install; do
  rm -rf "$cache" "$cache.work"
  run "$step"
  [ "$status" -eq 137 ] || fail "stopped at $step: exit $status, not killed: $out"
  [ ! -f "$cache/.korvane-complete" ] || fail "stopped at $step: the folder is marked complete"
  mkdir -p "$cache/lib"
  touch "$cache/lib/left-behind.a"
  run
  expect_fresh_qt "after a run stopped at $step"
done

# ---- a finished Qt is only checked, one of other settings built again -------
run
[ "$status" -eq 0 ] && [ "$out" = "$cache" ] || fail "a second run: exit $status: $out"
[ ! -s "$log" ] || fail "a second run built again: $(cat "$log")"
# As one built before folders were marked: the stamp alone says it is ours.
echo "other settings" >"$cache/.korvane-complete"
rm "$cache/.korvane-qt"
touch "$cache/lib/left-behind.a"
run
grep -q -- "--install" "$log" || fail "a Qt of other settings was taken as it is: $out"
expect_fresh_qt "a Qt of other settings"

# ---- folders the script never made ------------------------------------------
# Empty, it is taken; holding anything, it is refused and kept as it was.
rm -rf "$cache" "$cache.work"
mkdir -p "$cache"
run
expect_fresh_qt "an empty folder"
for kept in notes.txt include/jpeglib.h; do
  rm -rf "$cache" "$cache.work"
  mkdir -p "$(dirname "$cache/$kept")"
  echo "someone's own" >"$cache/$kept"
  run
  [ "$status" -eq 1 ] || fail "a folder holding $kept: exit $status: $out"
  grep -q "is not empty and holds no Qt built by this script; name another folder" <<<"$out" ||
    fail "a folder holding $kept: not told why: $out"
  [ "$(cat "$cache/$kept")" = "someone's own" ] || fail "a folder holding $kept was changed"
  [ "$(find "$cache" -type f | wc -l)" -eq 1 ] || fail "a folder holding $kept got files: $(find "$cache")"
  ! grep -q -- "--build" "$log" || fail "a folder holding $kept: something was built"
done
echo "windows-qt test: passed"
