// SPDX-License-Identifier: GPL-3.0-or-later
// --help's words for POSIX systems: device paths, $VARIABLES, ~.
#include "cli/help.h"

#include "i18n/language.h"

namespace korvane::cli {

// Marked here, translated where the help is put together.
SystemHelp SystemHelpText() {
  return {
      TrNoop("  --port PORT        COM1 ... COM256 (auch \\\\.\\COM<n>), ein Gerätepfad wie\n"
             "                     /dev/ttyUSB0, ftdi für das eine angesteckte FT232R-USB-\n"
             "                     Kabel (bei mehreren ftdi:SERIENNUMMER oder\n"
             "                     ftdi:BUS:GERÄT; ,ttl dahinter für ein Kabel ohne\n"
             "                     RS-232-Pegel, etwa ftdi,ttl), oder sim für den\n"
             "                     eingebauten simulierten Chip (Vorgabe): den, den\n"
             "                     $KORVANE_SIM_PART nennt (TEIL wie bei --part), sonst\n"
             "                     einen ATmega8; sim:NAME ist ein weiterer simulierter\n"
             "                     Chip (NAME aus Buchstaben, Ziffern, - und _). Bis zu\n"
             "                     8 Mal --port: flash, verify, erase, signature, fuses,\n"
             "                     eeprom write und lock auf allen zugleich, je Port seine\n"
             "                     Zeilen mit dem Namen davor, Exit-Status der höchste\n"
             "  --sim-state DATEI  Zustandsdatei des simulierten Chips (Vorgabe:\n"
             "                     $KORVANE_SIM_STATE, sonst\n"
             "                     ~/.local/state/korvane/sim-atmega8.bin; jeder andere\n"
             "                     Chip hat seine eigene, etwa sim-atmega328p.bin;\n"
             "                     sim:NAME die daneben mit -NAME im Namen)\n"),
      TrNoop("COM<n> ist /dev/ttyS<n-1>, außer $KORVANE_COM<n> nennt ein anderes Gerät\n"
             "(oder sim, oder ftdi...).\n"
             "\n"
             "Ein FT232R-Kabel (ftdi) treibt die Leitungen im Bit-Bang-Modus, viel schneller\n"
             "als über /dev/ttyUSB0. Solange korvane-cli es hält, ist der Kerneltreiber\n"
             "ftdi_sio abgekoppelt; danach ist /dev/ttyUSB0 wieder da. Den seriellen Port\n"
             "und das USB-Gerät öffnen Mitglieder der Gruppe dialout, wenn die udev-Regel\n"
             "60-korvane.rules da ist: das Paket bringt sie mit, sonst aus resources/ des\n"
             "Quellbaums nach /etc/udev/rules.d/ kopieren.\n"),
      "/dev/ttyUSB0",
  };
}

}  // namespace korvane::cli
