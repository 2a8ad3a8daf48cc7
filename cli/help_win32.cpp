// SPDX-License-Identifier: GPL-3.0-or-later
// --help's words for Windows: the system's COM ports, %VARIABLES% as cmd.exe
// writes them, the per-user folder for local data.
#include "cli/help.h"

#include "i18n/language.h"

namespace korvane::cli {

// Marked here, translated where the help is put together.
SystemHelp SystemHelpText() {
  // The three values fill SystemHelp by position, so their order matters: the option lines, the
  // notes on port names, then a port name, which stays unmarked because it reads the same in every
  // language. Adjacent literals join into one string, so each printed line needs its own \n, and
  // wrapped option text is indented 21 columns to stay under the first line's. Backslashes are
  // doubled for C++: "\\\\.\\COM<n>" prints as \\.\COM<n>. The %NAMES% are printed as they stand,
  // not expanded. The limit of 8 ports is plain text here and must follow kMostPorts in main.cpp,
  // where Parse refuses a ninth --port; likewise the default sim, which Parse fills in when no
  // --port is given.
  return {
      TrNoop("  --port PORT        COM1 ... COM256 (auch \\\\.\\COM<n>), ftdi für das eine\n"
             "                     angesteckte FT232R-USB-Kabel (bei mehreren\n"
             "                     ftdi:SERIENNUMMER; ,ttl dahinter für ein Kabel ohne\n"
             "                     RS-232-Pegel, etwa ftdi,ttl), oder sim für den\n"
             "                     eingebauten simulierten Chip (Vorgabe): den, den\n"
             "                     %KORVANE_SIM_PART% nennt (TEIL wie bei --part), sonst\n"
             "                     einen ATmega8; sim:NAME ist ein weiterer simulierter\n"
             "                     Chip (NAME aus Buchstaben, Ziffern, - und _). Bis zu\n"
             "                     8 Mal --port: flash, verify, erase, signature, fuses,\n"
             "                     eeprom write und lock auf allen zugleich, je Port seine\n"
             "                     Zeilen mit dem Namen davor, Exit-Status der höchste\n"
             "  --sim-state DATEI  Zustandsdatei des simulierten Chips (Vorgabe:\n"
             "                     %KORVANE_SIM_STATE%, sonst\n"
             "                     %LOCALAPPDATA%\\Korvane\\sim-atmega8.bin; jeder andere\n"
             "                     Chip hat seine eigene, etwa sim-atmega328p.bin;\n"
             "                     sim:NAME die daneben mit -NAME im Namen)\n"),
      TrNoop("COM<n> ist die COM-Schnittstelle \\\\.\\COM<n> des Systems, außer\n"
             "%KORVANE_COM<n>% nennt ein anderes Gerät (oder sim, oder ftdi...).\n"
             "\n"
             "Ein FT232R-Kabel (ftdi) treibt die Leitungen im Bit-Bang-Modus, viel schneller\n"
             "als über seinen COM-Port, durch FTDIs Treiber ftd2xx.dll, den Windows mit dem\n"
             "COM-Port-Treiber des Kabels installiert. Solange korvane-cli das Kabel hält,\n"
             "kann kein anderes Programm seinen COM-Port öffnen, und umgekehrt.\n"),
      "COM3",
  };
}

}  // namespace korvane::cli
