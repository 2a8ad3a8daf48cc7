#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package from a built tree, checks what it holds, installs
# it into a scratch root with a dpkg database of its own (never the system's)
# and runs korvane-cli from there.
# Usage: package_test.sh CPACK BUILD-DIR SOURCE-DIR VERSION APP(0|1) "QM-NAMES"
set -eu
cpack=$1 build=$2 source=$3 version=$4 app=$5 qm_names=$6

fail() {
  echo "package test: $*" >&2
  exit 1
}
for tool in dpkg-deb dpkg-shlibdeps desktop-file-validate; do
  command -v "$tool" >/dev/null || fail "$tool missing (scripts/packages.txt)"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvane-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack failed"
fi
set -- "$scratch"/out/korvane_"$version"_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "no single korvane_${version}_*.deb in $(ls "$scratch/out")"
deb=$1

# Every file the package holds, and nothing else: no library, test program or
# build tree file that some install rule let through.
{
  echo ./usr/bin/korvane-cli
  echo ./usr/lib/udev/rules.d/60-korvane.rules
  echo ./usr/share/doc/korvane/LICENSE
  echo ./usr/share/doc/korvane/README.md
  echo ./usr/share/doc/korvane/copyright
  for example in "$source"/examples/*.hex "$source"/examples/*.c; do
    echo "./usr/share/doc/korvane/examples/${example##*/}"
  done
  echo ./usr/share/man/man1/korvane-cli.1.gz
  echo ./usr/share/man/de/man1/korvane-cli.1.gz
  if [ "$app" = 1 ]; then
    echo ./usr/bin/korvane
    echo ./usr/share/applications/korvane.desktop
    echo ./usr/share/mime/packages/korvane.xml
    echo ./usr/share/man/man1/korvane.1.gz
    echo ./usr/share/man/de/man1/korvane.1.gz
    echo ./usr/share/icons/hicolor/scalable/apps/korvane.svg
    echo ./usr/share/icons/hicolor/48x48/apps/korvane.png
    echo ./usr/share/icons/hicolor/256x256/apps/korvane.png
    for qm in $qm_names; do
      echo "./usr/share/korvane/translations/$qm"
    done
  fi
} | LC_ALL=C sort >"$scratch/expected"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort >"$scratch/listed"
if ! diff -u "$scratch/expected" "$scratch/listed" >&2; then
  fail "the package's files differ from the expected ones (- expected, + in the package)"
fi

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = korvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
case "$(field Depends)" in
  *libc6*) ;;
  *) fail "Depends lacks libc6 (dpkg-shlibdeps not run?): $(field Depends)" ;;
esac
if [ "$app" = 1 ]; then
  case "$(field Depends)" in
    *libqt6widgets6*) ;;
    *) fail "Depends lacks Qt's widgets: $(field Depends)" ;;
  esac
fi

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# dpkg looks for ldconfig and friends on PATH even for a root of its own.
if ! PATH=$PATH:/usr/sbin:/sbin dpkg --root="$root" --force-not-root --force-depends \
       --log=/dev/null -i "$deb" >"$scratch/dpkg.log" 2>&1; then
  cat "$scratch/dpkg.log" >&2
  fail "dpkg -i into $root failed"
fi

# The tree must not point back at the machine that built it.
if grep -r -l -F -e "$source" -e "$build" "$root/usr" >"$scratch/paths"; then
  cat "$scratch/paths" >&2
  fail "installed files name the build machine's $source or $build"
fi

version_line=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$root/usr/bin/korvane-cli" --version)
[ "$version_line" = "korvane-cli $version" ] || fail "korvane-cli --version said '$version_line'"

for language in en de; do
  case $language in
    en) page=$root/usr/share/man/man1/korvane-cli.1.gz marker='erase the flash' ;;
    de) page=$root/usr/share/man/de/man1/korvane-cli.1.gz marker='Flash löschen' ;;
  esac
  gzip -dc "$page" >"$scratch/page" || fail "$page is not gzip"
  grep -q "^\.TH KORVANE-CLI \"1\" .*\"korvane-cli $version\"" "$scratch/page" || fail "$page has no .TH line for $version"
  grep -q -F 'sim\-state' "$scratch/page" || fail "$page lacks the options"
  # Each page in its own language, whatever the build machine's locale was.
  grep -q -F "$marker" "$scratch/page" || fail "$page is not in its language (no \"$marker\")"
done

if [ "$app" = 1 ]; then
  desktop=$root/usr/share/applications/korvane.desktop
  report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
  grep -qx 'Exec=korvane %f' "$desktop" || fail "$desktop does not start korvane with the file"
  cmp -s "$source/packaging/korvane-mime.xml" "$root/usr/share/mime/packages/korvane.xml" ||
    fail "the package's MIME type of Intel HEX files is not packaging/korvane-mime.xml"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  for size in 48 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/korvane.png
    dims=$(od -A n -t u1 -j 16 -N 8 "$png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
  done
fi
echo "package test: $(basename "$deb") holds $(wc -l <"$scratch/listed") files and installs"
