#include "cli/help.h"

namespace korvane::cli {

std::string HelpText() {
  const SystemHelp system = SystemHelpText();
  return std::string(
             "Aufruf: korvane-cli BEFEHL [ARGUMENTE] [--port PORT] [--sim-state DATEI]\n"
             "\n"
             "Befehle:\n"
             "  flash DATEI.hex          Flash löschen, Datei schreiben und zurücklesen\n"
             "  fuses crystal|internal8  Fuses setzen: externer Quarz (DF/BF) oder\n"
             "                           interner Oszillator 8 MHz (DF/A4), dann prüfen\n"
             "  read AUS.hex             Flash auslesen (ohne gelöschte Bytes am Ende)\n"
             "  signature                Signatur, Fuses, Lock- und Kalibrierbytes zeigen\n"
             "\n"
             "Optionen:\n") +
         system.portAndStateOptions +
         "  --fast             nur bei flash: die Wartezeiten des Chips (mit Reserve)\n"
         "                     statt der des Fensters; gelöschte Seiten nicht schreiben\n"
         "  --wait SEKUNDEN    so lange auf den simulierten Chip warten, wenn ein\n"
         "                     anderer Prozess ihn gerade nutzt (Vorgabe 5)\n"
         "  --help, --version\n"
         "\n" +
         system.comPorts +
         "\n"
         "Exit-Status:\n"
         "  0  erfolgreich (geschrieben und geprüft)\n"
         "  2  Aufruf falsch\n"
         "  3  Datei fehlt, ist fehlerhaft oder enthält keine Daten (Chip unberührt)\n"
         "  4  Port lässt sich nicht öffnen\n"
         "  5  Chip antwortet nicht (oder nicht mehr, mitten im Schreiben)\n"
         "  6  Prüfung fehlgeschlagen (Chip enthält nicht, was geschrieben wurde,\n"
         "     oder das Löschen hat nicht gewirkt)\n"
         "  7  Ausgabe- oder Zustandsdatei nicht schreibbar\n"
         "  8  anderer Chip als ATmega8 (Signatur), nichts geändert\n"
         "  9  Chip gesperrt: die Lock-Bits verbieten das Auslesen\n";
}

}  // namespace korvane::cli
