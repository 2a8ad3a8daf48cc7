// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "cli/output.h"  // printed as korvane-cli prints: characters to a Windows console
#include "i18n/language.h"

namespace korvane {
namespace {

// Qt's own options, which QApplication takes out of the command line itself
// (one dash or two): some take the next word as their value, some a value
// only after "=", and two take none.
enum class QtValue { Next, AfterEquals, None };
// Names are kept with a single dash because FindQtOption cuts "--" down to "-" before it compares;
// an entry written with two dashes would never match.
struct QtOption {
  std::string_view name;
  QtValue value;
};
// The value kind decides whether ParseCommandLine skips the following word, so a wrong kind
// misreads the line: with None, "-reverse a.hex" leaves a.hex as the file to write, while Next
// would swallow it as a value.
constexpr QtOption kQtOptions[] = {
    {"-platform", QtValue::Next},
    {"-platformpluginpath", QtValue::Next},
    {"-platformtheme", QtValue::Next},
    {"-plugin", QtValue::Next},
    {"-qwindowgeometry", QtValue::Next},
    {"-qwindowicon", QtValue::Next},
    {"-qwindowtitle", QtValue::Next},
    {"-session", QtValue::Next},
    {"-display", QtValue::Next},
    {"-geometry", QtValue::Next},
    {"-style", QtValue::Next},
    {"-stylesheet", QtValue::Next},
    {"-qmljsdebugger", QtValue::AfterEquals},
    {"-dialogs", QtValue::AfterEquals},
    {"-fontengine", QtValue::AfterEquals},
    {"-reverse", QtValue::None},
    {"-widgetcount", QtValue::None},
};

// The option `word` is, or nullptr; a value after "=" only where it takes one.
const QtOption* FindQtOption(std::string_view word) {
  if (word.starts_with("--")) word.remove_prefix(1);
  // For "-style=fusion" equals is 6 and the name is "-style". Without "=" it is npos, and substr
  // then takes the whole word.
  const size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals);
  for (const QtOption& option : kQtOptions) {
    if (option.name != name) continue;
    // A form the option does not take counts as unknown: "-reverse=1" is refused here and a bare
    // "-dialogs" on the next line. Next options pass both checks, with or without "=".
    if (equals != std::string_view::npos && option.value == QtValue::None) return nullptr;
    if (equals == std::string_view::npos && option.value == QtValue::AfterEquals) return nullptr;
    return &option;
  }
  return nullptr;
}

// The line is built afresh, so a file name read before the error is not handed on. The text
// arrives already translated, which is why main sets the language before parsing.
CommandLine WrongCall(std::string error) {
  CommandLine line;
  line.action = StartAction::WrongCall;
  line.error = std::move(error);
  return line;
}

}  // namespace

// One pass from left to right that returns at the first deciding word: "--help --bogus" gives
// Help, "--bogus --help" a wrong call. Qt's words are checked and stepped over, not removed.
CommandLine ParseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  bool filesOnly = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is too short to be an option and counts as a file name. After "--" this is false
    // for each word, so "-x.hex" and even a second "--" are files.
    const bool option = !filesOnly && word.size() > 1 && word[0] == '-';
    if (option && word == "--") {
      filesOnly = true;
    } else if (option && (word == "--help" || word == "-h")) {
      line.action = StartAction::Help;
      return line;
    } else if (option && word == "--version") {
      line.action = StartAction::Version;
      return line;
    } else if (option) {
      const QtOption* qt = FindQtOption(word);
      if (qt == nullptr) {
        return WrongCall(Format(Tr("unbekannte Option %1 (--help zeigt alle)"), word));
      }
      // In "-style fusion a.hex" the extra step passes over "fusion" and the loop goes on at
      // a.hex. The value is not looked at, so in "-style --help" the second word is the value and
      // no help is shown.
      if (qt->value == QtValue::Next && word.find('=') == std::string::npos) {
        if (i + 1 >= words.size()) return WrongCall(Format(Tr("%1 braucht einen Wert"), word));
        ++i;
      }
    } else if (word.empty()) {
      // An empty hexFile means that no file was named, so an empty word must be refused: stored,
      // it would be lost and the next check would let a second file through.
      return WrongCall(Tr("leerer Dateiname"));
    } else if (!line.options.hexFile.empty()) {
      return WrongCall(Format(Tr("mehr als eine Datei: %1, %2"), line.options.hexFile, word));
    } else {
      line.options.hexFile = word;
    }
  }
  return line;
}

// The texts are looked up on each call, so the language must be set beforehand. The two system
// blocks arrive as untranslated pointers and go through Tr here.
std::string WindowHelpText() {
  const WindowSystemHelp system = WindowSystemHelpText();
  // One text per block, so that each language wraps its own lines.
  return Tr("Aufruf: korvane [DATEI.hex] [--lang de|en]\n"
            "  oder: korvane --help|--version\n") +
         "\n" +
         Tr("Das Fenster von Korvane: schreibt eine Intel-HEX-Datei über einen passiven\n"
            "Adapter am seriellen Port oder über ein FT232R-USB-Kabel in einen ATmega,\n"
            "zeigt die Schaltung des Adapters und ist ein Terminal für das Programm auf\n"
            "dem Chip. Ohne Hardware ist ein Port der eingebaute simulierte Chip\n"
            "(KORVANE_COM1=sim). Fuses, EEPROM und Lock-Bits: korvane-cli --help.\n") +
         "\n" + Tr("Optionen:\n") +
         Tr("  DATEI.hex          diese Datei (Intel HEX, auch .ihx) nach dem Start\n"
            "                     schreiben, als wäre sie unter \"HEX  >  Flash\" gewählt\n") +
         Tr("  --lang de|en       Sprache des Fensters: de Deutsch, en Englisch (auch\n"
            "                     --lang=en). Ohne --lang entscheiden LANGUAGE, LC_ALL,\n"
            "                     LC_MESSAGES und LANG: Englisch, wenn sie Englisch\n"
            "                     nennen, sonst Deutsch\n") +
         Tr("  --help             diesen Text zeigen\n") +
         Tr("  --version          die Version zeigen\n") + "\n" + Tr("Umgebung:\n") +
         Tr(system.comPorts) + Tr(system.simState) +
         Tr("  KORVANE_SIM_PART   welcher Chip simuliert wird: TEIL wie bei korvane-cli\n"
            "                     --part (m8, m328p ...); Vorgabe ATmega8\n") +
         Tr("  KORVANE_SIM_CLOCK  virtual: die Wartezeiten des simulierten Chips kosten\n"
            "                     keine Zeit; real (Vorgabe): Echtzeit\n") +
         Tr("  KORVANE_SIM_FAULT  ein Fehler, den der simulierte Chip spielt (unplugged,\n"
            "                     nosupply ...; alle in der README)\n") +
         Tr("  KORVANE_SIM_TARGET\n"
            "                     was der simulierte Chip tut, solange RESET frei ist:\n"
            "                     firmware (Vorgabe) führt sein Flash aus, echo sendet\n"
            "                     zurück, was er empfängt\n") +
         Tr("  KORVANE_SIM_CRYSTAL_HZ\n"
            "                     Takt des Quarzes am simulierten Chip, wenn seine Fuses\n"
            "                     einen wählen, 1 bis 20000000 (Vorgabe 8000000)\n") +
         Tr("  QT_QPA_PLATFORM    Qts eigene: mit offscreen läuft das Fenster ohne\n"
            "                     Bildschirm\n") +
         "\n" + Tr("Dateien:\n") +
         Tr("  Korvane.ini        im Arbeitsordner: der gewählte Port, beim Start gelesen\n"
            "                     und beim Schließen geschrieben\n");
}

std::string WindowVersionText() { return std::string("korvane ") + KORVANE_VERSION + "\n"; }

// Expects a line whose action is not Window; Window would fall through to the help text. A wrong
// call returns 2 even when stderr could not take the message.
int AnswerWithoutWindow(const CommandLine& line) {
  if (line.action == StartAction::WrongCall) {
    cli::WriteText(stderr, "korvane: " + line.error + "\n");
    return 2;
  }
  const std::string text =
      line.action == StartAction::Version ? WindowVersionText() : WindowHelpText();
  return cli::WriteText(stdout, text) ? 0 : 1;
}

}  // namespace korvane
