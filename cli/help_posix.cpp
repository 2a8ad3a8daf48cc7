// --help's words for POSIX systems: device paths, $VARIABLES, ~.
#include "cli/help.h"

namespace korvane::cli {

SystemHelp SystemHelpText() {
  return {
      "  --port PORT        COM1 ... COM256 (auch \\\\.\\COM<n>), ein Gerätepfad wie\n"
      "                     /dev/ttyUSB0, oder sim für den eingebauten simulierten\n"
      "                     ATmega8 (Vorgabe)\n"
      "  --sim-state DATEI  Zustandsdatei des simulierten Chips (Vorgabe:\n"
      "                     $KORVANE_SIM_STATE, sonst ~/.local/state/korvane/sim-atmega8.bin)\n",
      "COM<n> ist /dev/ttyS<n-1>, außer $KORVANE_COM<n> nennt ein anderes Gerät\n"
      "(oder sim).\n",
  };
}

}  // namespace korvane::cli
