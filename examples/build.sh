#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the example images from their C sources with Debian's AVR
# toolchain (gcc-avr, avr-libc, binutils-avr). Neither the build nor the tests
# need it: the .hex files are committed.
set -euo pipefail
cd "$(dirname "$0")"
build() {
  local name=$1
  shift
  avr-gcc -mmcu=atmega8 -Os -Wall -o "$name.elf" "$name.c" "$@"
  avr-objcopy -O ihex -R .eeprom "$name.elf" "$name.hex"
  rm -f "$name.elf"
}
build blink
build hello
# The full printf with floating point, to come close to the 8 KB of flash.
build firmware -Wl,-u,vfprintf -lprintf_flt -lm
