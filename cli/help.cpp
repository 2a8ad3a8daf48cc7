// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/help.h"

#include "i18n/language.h"
#include "image/hex.h"
#include "isp/fuse_writer.h"
#include "parts/parts.h"

namespace korvane::cli {
namespace {

// The ids --part takes, wrapped to the help's option column.
std::string PartIdLines() {
  constexpr size_t kIndent = 21, kWidth = 79;
  std::string text, line = std::string(kIndent, ' ');
  for (const Part* part : AllParts()) {
    const std::string word = (line.size() > kIndent ? ", " : "") + std::string(part->id);
    if (line.size() + word.size() + 1 > kWidth) {
      text += line + ",\n";
      line = std::string(kIndent, ' ') + std::string(part->id);
    } else {
      line += word;
    }
  }
  return text + line + "\n";
}

// "DF/BF": the ATmega8's whole bytes for a preset, high then low.
std::string PresetBytes(FusePreset preset) {
  const FusePresetValues values = FusePresetFor(preset);
  return ByteToHex(values.high) + "/" + ByteToHex(values.low);
}

}  // namespace

std::string HelpText() {
  const SystemHelp system = SystemHelpText();
  // One text per block, so that each language wraps its own lines.
  return Tr("Aufruf: korvane-cli BEFEHL [ARGUMENTE] [--part TEIL] [--port PORT]\n"
            "                   [--sim-state DATEI] [--lang de|en]\n") +
         "\n" + Tr("Befehle:\n") +
         Tr("  flash DATEI.hex          Flash löschen, Datei schreiben und zurücklesen\n"
            "                           (keine .eep-Datei: die ist für eeprom write)\n") +
         Tr("  verify DATEI.hex         Flash mit der Datei vergleichen, nichts schreiben;\n"
            "                           liest die Seiten, in denen die Datei Daten hat\n") +
         Tr("  erase                    ganzen Chip löschen (Flash, Lock-Bits, EEPROM außer\n"
            "                           mit EESAVE), dann prüfen\n") +
         Tr("  read AUS.hex             ganzen Flash auslesen (ohne gelöschte Bytes am Ende)\n") +
         Tr("  eeprom write DATEI       EEPROM-Bild (Intel HEX ab Adresse 0, etwa .eep)\n"
            "                           schreiben, nur geänderte Bytes, dann prüfen\n") +
         Tr("  eeprom read AUS.hex      ganzes EEPROM auslesen, jedes Byte\n") +
         Tr("  read -, eeprom read -    das HEX auf die Standardausgabe statt in eine Datei\n") +
         Format(Tr("  fuses crystal|internal8  Fuses setzen: externer Quarz oder interner\n"
                   "                           Oszillator 8 MHz (ATmega8: %1 bzw. %2; andere\n"
                   "                           Chips: nur die Taktbits), dann prüfen\n"),
                PresetBytes(FusePreset::ExternalCrystal), PresetBytes(FusePreset::Internal8MHz)) +
         Tr("  fuses write --low XX [--high XX] [--ext XX] [--force] [--dry-run]\n"
            "                           eigene Fuse-Werte, je zwei Hexziffern, mindestens\n"
            "                           einer; was fehlt, bleibt wie gelesen; dann prüfen\n") +
         Tr("  lock read                Lock-Bits Bit für Bit zeigen\n") +
         Tr("  lock write XX            Lock-Bits programmieren, dann prüfen; frei werden\n"
            "                           sie nur durch das Löschen (flash oder erase)\n") +
         Tr("  signature                Chip, Signatur, Fuses und Lock-Bits Bit für Bit,\n"
            "                           Kalibrierbytes\n") +
         Tr("  terminal [--baud N] [--for SEKUNDEN]\n"
            "                           Terminal am Port, 8N1: RESET frei, das Programm\n"
            "                           des Chips läuft (der simulierte führt sein Flash\n"
            "                           aus); ab 0,1 s danach Standardeingabe hin,\n"
            "                           Empfangenes roh auf die Standardausgabe; Ende mit\n"
            "                           Strg+C, sonst am Ende der Eingabe (0,2 s danach)\n") +
         Tr("  ports                    die Ports dieses Rechners, einer je Zeile: der Name\n"
            "                           für --port, das Gerät dahinter, ob sein Treiber\n"
            "                           einen echten Break macht, der feste Name; jedes\n"
            "                           FT232R-Kabel auch als ftdi:SERIENNUMMER (schnell)\n") +
         "\n" + Tr("Optionen:\n") +
         Format(
             Tr("  --part TEIL        der erwartete Chip; ein anderer wird abgelehnt. Vorgabe\n"
                "                     auto: der Chip, den die Signatur nennt. Sonst einer von\n"
                "%1"
                "                     oder sein Name, gleich in welcher Schreibung (ATmega328P)\n"),
             PartIdLines()) +
         Tr(system.portAndStateOptions) +
         Tr("  --fast             nur bei flash: die Wartezeiten des Chips (mit Reserve)\n"
            "                     statt der des Fensters; gelöschte Seiten nicht schreiben\n") +
         Tr("  --low, --high, --ext XX\n"
            "                     nur bei fuses write: das Fuse-Byte, zwei Hexziffern\n") +
         Tr("  --force            nur bei fuses write: auch Werte schreiben, nach denen\n"
            "                     dieser Adapter den Chip womöglich nie wieder erreicht\n"
            "                     (SPIEN aus, RSTDISBL oder DWEN an: zurück nur mit einem\n"
            "                     12-V-Programmiergerät; ein Takt, den die Platine liefern\n"
            "                     muss, oder ein zu langsamer interner Takt)\n") +
         Tr("  --dry-run          nur bei fuses write: alte und neue Bytes Bit für Bit und\n"
            "                     die Gefahren zeigen, nichts schreiben\n") +
         Tr("  --baud N           nur bei terminal: die Baudrate, 50 bis 4000000\n"
            "                     (Vorgabe 9600)\n") +
         Tr("  --for SEKUNDEN     nur bei terminal: endet nach so vielen Sekunden (0 bis\n"
            "                     3600; mit KORVANE_SIM_CLOCK=virtual simulierte, die\n"
            "                     Eingabe dann nach 0,1 s auf einmal gesendet)\n") +
         Tr("  --wait SEKUNDEN    so lange auf den simulierten Chip warten, wenn ein\n"
            "                     anderer Prozess ihn gerade nutzt (Vorgabe 5)\n") +
         Tr("  --lang de|en       Sprache der Texte: de Deutsch, en Englisch (auch\n"
            "                     --lang=en). Ohne --lang entscheiden LANGUAGE, LC_ALL,\n"
            "                     LC_MESSAGES und LANG: Englisch, wenn sie Englisch\n"
            "                     nennen, sonst Deutsch\n") +
         "  --help, --version\n"
         "\n" +
         Tr(system.comPorts) + "\n" + Tr("Beispiele:\n") +
         Format(Tr("  Schreiben und prüfen, später nur vergleichen:\n"
                   "    korvane-cli flash blink.hex --port %1\n"
                   "    korvane-cli verify blink.hex --port %1\n"
                   "  Neue Fuse-Werte erst ansehen, nichts schreiben:\n"
                   "    korvane-cli fuses write --low E4 --dry-run --port %1\n"
                   "  Zwei Platinen zugleich, hier zwei simulierte:\n"
                   "    korvane-cli flash blink.hex --port sim:a --port sim:b\n"
                   "  Zehn Sekunden lang zeigen, was das Programm im Chip sendet:\n"
                   "    korvane-cli terminal --port %1 --for 10\n"),
                system.examplePort) +
         "\n" + Tr("Exit-Status:\n") +
         Tr("  0  erfolgreich (geschrieben oder gelöscht und geprüft, bei verify gleich,\n"
            "     gelesen, --dry-run gezeigt, terminal zu Ende, oder ports gezeigt, auch\n"
            "     ohne einen Port)\n") +
         Tr("  2  Aufruf falsch, auch ein abgelehnter Wert: Fuses mit Gefahr ohne --force,\n"
            "     ein Fuse-Byte, das der Chip nicht hat, oder Lock-Bits, die schon\n"
            "     programmiert sind und wieder frei werden sollen (Chip unverändert)\n") +
         Tr("  3  Datei fehlt, ist fehlerhaft, enthält keine Daten oder ist zu groß für\n"
            "     den Chip (Chip unberührt)\n") +
         Tr("  4  Port lässt sich nicht öffnen (bei ftdi auch: kein Kabel, mehrere ohne\n"
            "     Namen, keins mit FT232R, keine Berechtigung, belegt, unter Windows kein\n"
            "     FTDI-Treiber) oder fällt bei terminal aus\n") +
         Tr("  5  Chip antwortet nicht (oder nicht mehr, mitten im Schreiben, etwa weil\n"
            "     das Kabel herausgezogen wurde, oder wird nicht fertig)\n") +
         Tr("  6  Prüfung fehlgeschlagen (Chip enthält nicht, was geschrieben wurde, bei\n"
            "     verify nicht, was die Datei enthält, oder das Löschen hat nicht gewirkt)\n") +
         Tr("  7  Ausgabe- oder Zustandsdatei nicht schreibbar (bei terminal: die\n"
            "     Standardausgabe)\n") +
         Tr("  8  Signatur nennt keinen bekannten Chip oder nicht den mit --part\n"
            "     verlangten, nichts geändert\n") +
         Tr("  9  Chip gesperrt: die Lock-Bits verbieten das Auslesen oder Schreiben\n");
}

}  // namespace korvane::cli
