// --help's words for POSIX systems: device paths, $VARIABLES, ~.
#include "cli/help.h"

namespace korvane::cli {

SystemHelp SystemHelpText() {
  return {
      "  --port PORT        COM1 ... COM256 (auch \\\\.\\COM<n>), ein Gerätepfad wie\n"
      "                     /dev/ttyUSB0, oder sim für den eingebauten simulierten\n"
      "                     Chip (Vorgabe): den, den $KORVANE_SIM_PART nennt (TEIL\n"
      "                     wie bei --part), sonst einen ATmega8\n"
      "  --sim-state DATEI  Zustandsdatei des simulierten Chips (Vorgabe:\n"
      "                     $KORVANE_SIM_STATE, sonst\n"
      "                     ~/.local/state/korvane/sim-atmega8.bin; jeder andere\n"
      "                     Chip hat seine eigene, etwa sim-atmega328p.bin)\n",
      "COM<n> ist /dev/ttyS<n-1>, außer $KORVANE_COM<n> nennt ein anderes Gerät\n"
      "(oder sim).\n",
  };
}

}  // namespace korvane::cli
