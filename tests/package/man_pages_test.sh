#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The man pages as built: man formats each without a warning, in the C
# locale and in German; the sections a reader looks for come first and in
# order, in the page's language; the synopsis holds every word of the
# program's own synopsis and nothing of it is left in the description.
# Usage: man_pages_test.sh LOCALE-DIR PAGE PROGRAM [PAGE PROGRAM ...]
# (LOCALE-DIR: where the build compiled de_DE.UTF-8 if the system lacks it.)
# Exit 77 (skipped) where the build made no pages or there is no man.
set -eu
locale_dir=$1
shift
if [ $# -eq 0 ]; then
  echo "man pages test: no pages were built (no help2man when configured)"
  exit 77
fi
command -v man >/dev/null || {
  echo "man pages test: no man (Debian: man-db)"
  exit 77
}
export MANPAGER=cat PAGER=cat

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvane-man.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
failures=0
fail() {
  echo "man pages test: $*" >&2
  failures=$((failures + 1))
}

# German as the reader's locale: the system's, or the one the build compiled.
if locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then
  german_env=""
elif [ -f "$locale_dir/de_DE.UTF-8/LC_CTYPE" ]; then
  german_env="LOCPATH=$locale_dir"
else
  german_env=none
  echo "man pages test: no de_DE.UTF-8 locale here or in $locale_dir; German readers left out"
fi

# The lines of section $2 (a .SH title) of page $1, up to the next .SH.
section() {
  awk -v want="$2" '
    /^\.SH / { title = substr($0, 5); gsub(/"/, "", title); inside = (title == want); next }
    inside { print }' "$1"
}
# Roff text as a reader sees it: no font changes, plain hyphens.
plain() { sed -e 's/\\f[BIRP]//g' -e 's/\\[,\/]//g' -e 's/\\-/-/g' -e 's/\\&//g'; }

while [ $# -ge 2 ]; do
  page=$1 program=$2
  shift 2
  [ -f "$page" ] || {
    fail "$page was not built"
    continue
  }
  case $page in
    */de/man1/*)
      language=de
      titles="BEZEICHNUNG ÜBERSICHT BESCHREIBUNG OPTIONEN"
      ;;
    *)
      language=en
      titles="NAME SYNOPSIS DESCRIPTION OPTIONS"
      ;;
  esac
  set -- $titles "$@"
  name_title=$1 synopsis_title=$2 description_title=$3 options_title=$4
  shift 4

  for reader in C.UTF-8 de_DE.UTF-8; do
    extra=""
    if [ "$reader" = de_DE.UTF-8 ]; then
      [ "$german_env" = none ] && continue
      extra=$german_env
    fi
    if ! env $extra LC_ALL=$reader man --warnings -l "$page" >"$scratch/out" 2>"$scratch/err"; then
      fail "$page: man failed for a $reader reader: $(cat "$scratch/err")"
    elif [ -s "$scratch/err" ]; then
      fail "$page: man warns for a $reader reader: $(cat "$scratch/err")"
    elif [ ! -s "$scratch/out" ]; then
      fail "$page: man shows nothing for a $reader reader"
    fi
  done

  # The first four sections, in this order.
  first=$(sed -n 's/^\.SH //p' "$page" | tr -d '"' | head -4 | tr '\n' ' ')
  [ "$first" = "$titles " ] || fail "$page: sections begin '$first', not '$titles'"

  # Every word of the program's synopsis block (its first lines, up to the
  # first empty one, without the word for "Usage" or "or") is in SYNOPSIS.
  "$program" --lang "$language" --help | sed '/^$/q' |
    sed -e 's/^ *[A-Za-z]*: *//' | tr ' ' '\n' | grep -v '^$' >"$scratch/words" || true
  [ -s "$scratch/words" ] || fail "$program --lang $language --help: no synopsis"
  section "$page" "$synopsis_title" | plain >"$scratch/synopsis"
  while read -r word; do
    grep -q -F -- "$word" "$scratch/synopsis" || fail "$page: '$word' of the synopsis is not in $synopsis_title"
  done <"$scratch/words"

  # The description starts with its own prose, not with what help2man could
  # not place; nothing of the synopsis is in it.
  section "$page" "$description_title" >"$scratch/description"
  opening=$(awk '/^\.(SS|TP|IP|HP)/ { exit } { print }' "$scratch/description" | plain |
    grep -v '^\.\(PP\|br\)$' | sed 's/^\.B[IR]* //' | wc -w)
  [ "$opening" -ge 20 ] || fail "$page: $description_title opens with $opening words of prose"
  if plain <"$scratch/description" | grep -q -F -e '[--sim-state' -e '[DATEI.hex]' -e '[FILE.hex]'; then
    fail "$page: part of the synopsis is in $description_title"
  fi

  section "$page" "$options_title" | plain >"$scratch/options"
  for option in --lang --help --version; do
    grep -q -F -- "$option" "$scratch/options" || fail "$page: $option is not under $options_title"
  done
  [ -n "$(section "$page" "$name_title")" ] || fail "$page: $name_title is empty"
done

[ "$failures" -eq 0 ] || exit 1
echo "man pages test: every page formats without a warning and has its sections"
