// SPDX-License-Identifier: GPL-3.0-or-later
// korvane's command line on POSIX systems: device paths, ~, and a terminal
// that always gives the program its standard streams.
#include "app/command_line.h"
#include "i18n/language.h"

namespace korvane {

void ReachStartingConsole() {}

// Marked here, translated where the help is put together.
WindowSystemHelp WindowSystemHelpText() {
  return {
      TrNoop("  KORVANE_COM<n>     das Gerät hinter COM<n> im Menü COM: ein Gerätepfad wie\n"
             "                     /dev/ttyUSB0, ftdi für ein FT232R-Kabel oder sim für den\n"
             "                     eingebauten simulierten Chip; ohne sie ist COM<n>\n"
             "                     /dev/ttyS<n-1>\n"),
      TrNoop("  KORVANE_SIM_STATE  Zustandsdatei des simulierten Chips (Vorgabe:\n"
             "                     ~/.local/state/korvane/sim-atmega8.bin; jeder andere\n"
             "                     Chip hat seine eigene, etwa sim-atmega328p.bin)\n"),
  };
}

}  // namespace korvane
