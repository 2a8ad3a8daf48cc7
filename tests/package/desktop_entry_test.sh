#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The menu entry and the MIME package beside it, as the package installs
# them: the entry is valid, starts korvane with the one file it is given,
# and every type it names for Intel HEX exists once the package is in a MIME
# database with the system's own types, which is what *.hex and *.ihx then
# are.
# Usage: desktop_entry_test.sh DESKTOP-FILE MIME-PACKAGE
# Exit 77 (skipped) without desktop-file-validate or update-mime-database.
set -eu
desktop=$1 package=$2
for tool in desktop-file-validate update-mime-database; do
  command -v "$tool" >/dev/null || {
    echo "desktop entry test: no $tool (Debian: desktop-file-utils, shared-mime-info)"
    exit 77
  }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvane-desktop.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
failures=0
fail() {
  echo "desktop entry test: $*" >&2
  failures=$((failures + 1))
}

report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
# One file at most, as a path: korvane takes one and opens no URL.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "korvane %f" ] || fail "Exec=$exec_line, not 'korvane %f'"

# A database of the system's types (where it has them) and ours, in a folder
# that is the scratch's own XDG data folder.
mkdir -p "$scratch/mime/packages"
system=/usr/share/mime/packages/freedesktop.org.xml
[ -f "$system" ] && cp "$system" "$scratch/mime/packages/"
cp "$package" "$scratch/mime/packages/korvane.xml"
if ! XDG_DATA_HOME=$scratch XDG_DATA_DIRS=$scratch update-mime-database "$scratch/mime" \
     >"$scratch/log" 2>&1; then
  fail "update-mime-database refuses $package: $(cat "$scratch/log")"
fi
[ -s "$scratch/log" ] && fail "update-mime-database says: $(cat "$scratch/log")"

# The name a type goes by in the database: an alias resolved.
canonical() {
  alias=$(awk -v t="$1" '$1 == t { print $2 }' "$scratch/mime/aliases")
  echo "${alias:-$1}"
}
listed=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | grep -v '^$' || true)
[ -n "$listed" ] || fail "$desktop names no MimeType"
targets=""
for type in $listed; do
  name=$(canonical "$type")
  grep -qx -F "$name" "$scratch/mime/types" || fail "MimeType $type is in no MIME package"
  targets="$targets $name"
done
for file in blink.hex FIRMWARE.HEX boot.ihx; do
  # globs2 lines: weight:type:pattern[:flags], the heaviest first; a glob
  # matches without regard to case unless its flags say "cs".
  type=$(awk -F: -v f="$file" '
    /^#/ { next }
    {
      sensitive = $4 ~ /cs/
      name = sensitive ? f : tolower(f)
      glob = sensitive ? $3 : tolower($3)
      if (glob ~ /^\*\./ && substr(name, length(name) - length(glob) + 2) == substr(glob, 2)) {
        print $2
        exit
      }
    }' "$scratch/mime/globs2")
  case " $targets " in
    *" $type "*) ;;
    *) fail "$file is '${type:-of no type}', which the entry does not open" ;;
  esac
done

[ "$failures" -eq 0 ] || exit 1
echo "desktop entry test: valid, Exec=$exec_line, opens *.hex and *.ihx"
