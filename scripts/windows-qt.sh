#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds what the Windows window links: a static, trimmed Qt 6 (Core, Gui,
# Widgets, Test) and a static libjpeg-turbo, both for mingw-w64 and both
# from Debian's own source packages, so the Windows build uses the same Qt as
# the Linux one. The result is cached outside the tree, in
# $KORVANE_QT_MINGW or ~/.cache/korvane/qt-mingw-<version>; a second run
# only checks it and prints its path (the last line of output).
#
# The sources come through a private apt configuration under the cache: the
# machine's own sources list, lists and caches are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)

fail() {
  echo "windows-qt: $*" >&2
  exit 1
}

# The host's Qt tools (moc, rcc, uic) generate code for the cross-built Qt,
# so both must be the same release.
moc=/usr/lib/qt6/libexec/moc
[ -x "$moc" ] || fail "$moc is missing: install the Debian package qt6-base-dev-tools"
host_version=$("$moc" -v | sed -n 's/^moc \([0-9.]*\).*/\1/p')
[ -n "$host_version" ] || fail "cannot read the Qt version of $moc"

cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/korvane
prefix=${KORVANE_QT_MINGW:-$cache_root/qt-mingw-$host_version}
stamp=$prefix/.korvane-complete
# Written before anything else goes into the folder, so that a run stopped
# halfway leaves a folder the next run knows to clear.
mark=$prefix/.korvane-qt

qt_features=(
  # Modules the window does not use.
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  # Third-party code from Qt's own tree, none from the system.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
  # Our own libjpeg decodes the Start picture; Qt's bundled copy would clash
  # with it in one static executable.
  -DFEATURE_jpeg=OFF
  # Debian's source drops the wintab header.
  -DFEATURE_tabletevent=OFF
  # The second Windows platform plugin (Direct2D painting) would compile the
  # whole Windows plugin again; the DirectWrite font database needs only
  # Direct2D itself.
  -DFEATURE_direct2d1_1=OFF
  # Image formats, widgets and dialogs the window never shows.
  -DFEATURE_gif=OFF -DFEATURE_ico=OFF
  -DFEATURE_graphicsview=OFF -DFEATURE_columnview=OFF -DFEATURE_fontcombobox=OFF
  -DFEATURE_splashscreen=OFF -DFEATURE_syntaxhighlighter=OFF -DFEATURE_toolbox=OFF
  -DFEATURE_calendarwidget=OFF -DFEATURE_colordialog=OFF -DFEATURE_fontdialog=OFF
  -DFEATURE_wizard=OFF -DFEATURE_mdiarea=OFF -DFEATURE_dial=OFF -DFEATURE_lcdnumber=OFF
  -DFEATURE_keysequenceedit=OFF -DFEATURE_undoview=OFF
)
# The cache says which configuration it holds, so that a changed list here
# builds again instead of reusing a Qt made with other features.
configuration=$(printf '%s\n' "$host_version" "${qt_features[@]}" | sha256sum | cut -c1-16)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$configuration" ]; then
  echo "$prefix"
  exit 0
fi


for tool in x86_64-w64-mingw32-g++-posix cmake ninja apt-get tar; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (scripts/windows-check.sh installs what is needed)"
done

# Next to the prefix, so that two prefixes never share a build tree.
work=$prefix.work
mkdir -p "$work"

# ---- sources, through a private apt configuration -------------------------
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat >"$apt_dir/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
apt_options=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list"
  -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o Debug::NoLocking=true
  -o APT::Sandbox::User=root
)

fetched=$work/sources
if [ ! -f "$fetched/.fetched" ]; then
  rm -rf "$fetched"
  mkdir -p "$fetched"
  apt-get "${apt_options[@]}" update >"$work/apt-update.log" 2>&1 ||
    fail "cannot reach Debian's source index (see $work/apt-update.log)"
  (cd "$fetched" && apt-get "${apt_options[@]}" source --download-only qt6-base libjpeg-turbo) \
    >"$work/apt-source.log" 2>&1 || fail "apt-get source failed (see $work/apt-source.log)"
  touch "$fetched/.fetched"
fi

# Only the upstream tarballs are needed: the Windows build uses none of
# Debian's packaging.
unpack() {
  local name=$1 into=$2
  local tarball
  tarball=$(find "$fetched" -maxdepth 1 -name "${name}_*.orig.tar.*" | head -1)
  [ -n "$tarball" ] || fail "no source tarball for $name in $fetched"
  rm -rf "$into"
  mkdir -p "$into"
  tar -xf "$tarball" -C "$into" --strip-components=1
}

qt_tarball=$(find "$fetched" -maxdepth 1 -name 'qt6-base_*.orig.tar.*' | head -1)
[ -n "$qt_tarball" ] || fail "no source tarball for qt6-base in $fetched"
source_version=$(basename "$qt_tarball" | sed -n 's/^qt6-base_\([0-9.]*\).*/\1/p')
if [ "$source_version" != "$host_version" ]; then
  fail "the Qt source is $source_version but this machine's Qt tools are $host_version; they must be the same release (update qt6-base-dev-tools)"
fi

toolchain=$root/cmake/mingw-w64.cmake
# Whatever an older configuration or a stopped run left there goes, but only
# from a folder this script made: KORVANE_QT_MINGW may name any folder.
if [ -d "$prefix" ] && [ ! -f "$mark" ] && [ ! -f "$stamp" ] && [ -n "$(ls -A "$prefix")" ]; then
  fail "$prefix is not empty and holds no Qt built by this script; name another folder"
fi
mkdir -p "$prefix"
echo "made by Korvane's scripts/windows-qt.sh, which clears it for each build" >"$mark"
# The stamp goes first: a clearing stopped halfway must not look complete.
rm -f "$stamp"
find "$prefix" -mindepth 1 -maxdepth 1 ! -name "${mark##*/}" -exec rm -rf {} +

# ---- libjpeg-turbo: static, no SIMD (that would need nasm) ----------------
jpeg_src=$work/libjpeg-turbo
unpack libjpeg-turbo "$jpeg_src"
cmake -S "$jpeg_src" -B "$work/jpeg-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >"$work/jpeg-configure.log" 2>&1 ||
  fail "libjpeg-turbo: configure failed (see $work/jpeg-configure.log)"
cmake --build "$work/jpeg-build" -j "$jobs" --target jpeg-static >"$work/jpeg-build.log" 2>&1 ||
  fail "libjpeg-turbo: build failed (see $work/jpeg-build.log)"
mkdir -p "$prefix/lib" "$prefix/include"
cp "$work/jpeg-build/libjpeg.a" "$prefix/lib/libjpeg.a"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" \
  "$work/jpeg-build/jconfig.h" "$prefix/include/"

# ---- Qt: static and trimmed to what the window and its tests use ----------
qt_src=$work/qtbase
unpack qt6-base "$qt_src"
qt_build=$work/qt-build
rm -rf "$qt_build"

echo "windows-qt: building Qt $source_version for mingw-w64 (about 25 minutes on 2 cores)" >&2
cmake -S "$qt_src" -B "$qt_build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(gcc -print-multiarch)/cmake \
  -DBUILD_SHARED_LIBS=OFF -DFEATURE_optimize_size=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  "${qt_features[@]}" >"$work/qt-configure.log" 2>&1 ||
  fail "Qt: configure failed (see $work/qt-configure.log)"
cmake --build "$qt_build" -j "$jobs" >"$work/qt-build.log" 2>&1 ||
  fail "Qt: build failed (see $work/qt-build.log)"
cmake --install "$qt_build" >"$work/qt-install.log" 2>&1 ||
  fail "Qt: install failed (see $work/qt-install.log)"

# The sources and the build tree are large and no longer needed.
rm -rf "$qt_build" "$qt_src" "$jpeg_src" "$work/jpeg-build"
echo "$configuration" >"$stamp"
echo "$prefix"
