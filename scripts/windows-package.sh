#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs the Windows build that scripts/windows-check.sh made into
# build-windows/korvane-<version>-windows-x64.zip: korvane.exe (Qt linked in
# statically), korvane-cli.exe, Qt's German texts with the qt.conf that
# points at them, the window's English texts, the examples, LIESMICH.txt and
# the licence. No installer:
# the folder runs wherever it is unpacked.
#
# Then checks the zip as a Windows user would meet it: unpacked into a fresh
# wine prefix, korvane-cli.exe --version runs from there, and the window's
# translation tests, started beside the unpacked korvane.exe, find Qt's
# German texts through the zip's own qt.conf and the window's English ones
# in its translations folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
project=$build/project
wine=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
strip=x86_64-w64-mingw32-strip

fail() {
  echo "windows-package: $*" >&2
  exit 1
}

for exe in app/korvane.exe app/korvane_en.qm cli/korvane-cli.exe tests/app/korvane_app_tests.exe; do
  [ -f "$project/$exe" ] || fail "$project/$exe is missing: run scripts/windows-check.sh first"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$project/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $project/CMakeCache.txt"
translations=/usr/share/qt6/translations
[ -f "$translations/qtbase_de.qm" ] ||
  fail "$translations/qtbase_de.qm is missing (Debian package qt6-translations-l10n)"

name=korvane-$version
stage=$build/package/$name
zip=$build/$name-windows-x64.zip
rm -rf "$build/package" "$zip"
mkdir -p "$stage/translations" "$stage/examples"

# The build carries debug information; the user's copy does not need it.
"$strip" -o "$stage/korvane.exe" "$project/app/korvane.exe"
"$strip" -o "$stage/korvane-cli.exe" "$project/cli/korvane-cli.exe"
# qt_de.qm is only a list that loads qtbase_de.qm; the window loads the
# latter by name.
cp "$translations/qtbase_de.qm" "$stage/translations/"
# The window looks for its English texts there too.
cp "$project/app/korvane_en.qm" "$stage/translations/"
cp examples/*.hex examples/*.c "$stage/examples/"
# Notepad and cmd.exe's type want CR LF.
sed 's/$/\r/' resources/windows/qt.conf >"$stage/qt.conf"
sed 's/$/\r/' resources/windows/LIESMICH.txt >"$stage/LIESMICH.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"

# python3's zipfile: no zip package needed, and the entries come in a fixed
# order with the folder as their first path element.
python3 - "$build/package" "$name" "$zip" <<'EOF'
import os, sys, zipfile
base, name, target = sys.argv[1:]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, dirs, files in os.walk(os.path.join(base, name)):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, base))
EOF
size=$(du -k "$zip" | cut -f1)
echo "windows-package: $zip ($((size / 1024)).$(((size % 1024) * 10 / 1024)) MB)"

# ---- the zip as a user meets it: a fresh prefix, unpacked under C:\ --------
check=$build/package-check
export WINEPREFIX=$check/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;mountmgr.sys=d"
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$check"
mkdir -p "$check"
"$wine" wineboot -i >"$check/wineboot.log" 2>&1
"$WINESERVER" -w
# A new prefix maps COM1 to the machine's first serial port: remove every
# such link before anything runs.
find "$WINEPREFIX/dosdevices" -mindepth 1 -maxdepth 1 -iname 'com*' -exec rm -f {} +
[ -z "$(find "$WINEPREFIX/dosdevices" -mindepth 1 -maxdepth 1 -iname 'com*')" ] ||
  fail "cannot clear the COM links in $WINEPREFIX/dosdevices"

unpacked=$WINEPREFIX/drive_c/Korvane
mkdir -p "$unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
  "$zip" "$unpacked"
folder='C:\Korvane\'$name
status=0

printed=$("$wine" cmd /c "cd /d $folder&& korvane-cli.exe --version" 2>"$check/version.log" | tr -d '\r') ||
  true
if [ "$printed" = "korvane-cli $version" ]; then
  echo "windows-package: korvane-cli.exe --version from the unpacked zip: $printed"
else
  echo "windows-package: korvane-cli.exe --version from the unpacked zip printed '$printed' (see $check/version.log)" >&2
  status=1
fi

# The translation tests beside the unpacked korvane.exe see what korvane.exe
# sees: the zip's qt.conf and translations folder, nothing from the build.
cp "$project/tests/app/korvane_app_tests.exe" "$unpacked/$name/"
fonts='Z:\usr\share\fonts\truetype\dejavu'
if "$wine" cmd /c "cd /d $folder&& set QT_QPA_PLATFORM=offscreen&& set QT_QPA_FONTDIR=$fonts&& korvane_app_tests.exe --gtest_filter=QtTexts*:ProgramLanguage*" \
  >"$check/translations.log" 2>&1 && grep -q '^\[  PASSED  \] [1-9]' <(tr -d '\r' <"$check/translations.log"); then
  echo "windows-package: Qt's German texts and the window's English ones load from the unpacked zip"
else
  echo "windows-package: the texts did not load from the unpacked zip (see $check/translations.log)" >&2
  status=1
fi
rm -f "$unpacked/$name/korvane_app_tests.exe"
"$WINESERVER" -w
exit $status
