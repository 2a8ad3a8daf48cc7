#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command as a desktop session would have it: a session bus of its
# own (the accessibility bus is started on it when first asked for), an X
# server on a free display, and Qt's accessibility bridge switched on. All of
# it ends with the command. Exit 77 (skipped) when a piece is not installed.
# Usage: with_accessibility_bus.sh COMMAND [ARGS...]
set -euo pipefail
for tool in dbus-run-session Xvfb; do
  command -v "$tool" >/dev/null || {
    echo "with_accessibility_bus: $tool is not installed" >&2
    exit 77
  }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || {
  echo "with_accessibility_bus: at-spi2-core is not installed" >&2
  exit 77
}

if [ "${1:-}" != --inside ]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift
# The accessibility bus keeps its socket under the runtime folder: one of
# our own, so that runs side by side do not share it.
runtime=$(mktemp -d)
xserver=
cleanup() {
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null && wait "$xserver" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
exec 3>"$runtime/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
xserver=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$runtime/display" ] && break
  sleep 0.05
done
[ -s "$runtime/display" ] || {
  echo "with_accessibility_bus: Xvfb did not start:" >&2
  cat "$runtime/xvfb.log" >&2
  exit 1
}
export DISPLAY=:$(head -n 1 "$runtime/display")
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
