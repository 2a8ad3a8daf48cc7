// SPDX-License-Identifier: GPL-3.0-or-later
// The English catalogue against the code: every German text of the code is
// marked for the catalogue (lupdate collects only marked texts, and a test
// beside this one fails for a marked text without English), and every English
// text fits the German one it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Words that make a text German, in lower case. Umlauts and ß do too.
const std::set<std::string, std::less<>> kGermanWords = {
    "nicht", "kein", "keine", "keinen", "fehler", "datei", "zeile", "wird", "wurde", "ist",
    "und", "oder", "mit", "bei", "nur", "auf", "aus", "von", "zum", "zur", "der", "die",
    "das", "den", "dem", "des", "ein", "eine", "einen", "seite", "wert", "bitte", "sind",
    "noch", "schon", "ohne", "befehl", "aufruf", "vorgabe", "gelesen", "geschrieben", "lesen",
    "schreiben", "kabel", "steht", "fehlt", "kann", "ende", "beim", "falsch", "erwartet",
    "leer", "antwortet", "verbindung", "gibt", "dann", "wenn", "als", "auch", "alle", "neu",
    "gleich", "takt", "quarz", "oszillator", "interner", "externer", "eingabe", "ausgabe",
    "zustand", "ziffer", "ziffern", "zahl", "sekunden", "zeichen", "adresse", "signatur",
    "gesetzt", "geschlossen", "offen", "unbekannt", "unbekannte", "unbekannter", "ungültig",
    "ungültige", "erst", "mehr", "weniger", "hier", "jetzt", "läuft", "gefunden", "angesteckt",
};

bool LooksGerman(std::string_view text) {
  for (std::string_view mark : {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß"}) {
    if (text.find(mark) != std::string_view::npos) return true;
  }
  std::string word;
  auto isLetter = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; };
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && isLetter(static_cast<unsigned char>(text[i]))) {
      word += text[i];
      continue;
    }
    for (char& c : word) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (kGermanWords.count(word)) return true;
    word.clear();
  }
  return false;
}

struct Literal {
  std::string text;  // as the program sees it, escapes resolved
  int line;
  bool marked;    // an argument of Tr, TrNoop, tr, ...: in the catalogue
  bool exempt;    // "untranslated:"
  bool context;   // the first argument of translate(): a context's name
};

// The text of a literal's body between its quotes.
std::string Unescaped(std::string_view body) {
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      text += body[i];
      continue;
    }
    const char e = body[++i];
    switch (e) {
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case '0': text += '\0'; break;
      case 'x': {
        std::size_t end = i + 1;
        while (end < body.size() && end < i + 3 && std::isxdigit(static_cast<unsigned char>(body[end]))) ++end;
        text += static_cast<char>(std::stoi(std::string(body.substr(i + 1, end - i - 1)), nullptr, 16));
        i = end - 1;
        break;
      }
      default: text += e;  // \" \\ \' \?
    }
  }
  return text;
}

// The string literals of a C++ file (adjacent ones joined), and whether each
// is the argument of a call that marks texts for the catalogue. A literal on a
// line that says "untranslated:" in a comment is left out: a name, a file's
// contents, a developer's message.
std::vector<Literal> StringLiterals(const std::string& code) {
  static const std::set<std::string, std::less<>> kMarking = {
      "Tr", "TrNoop", "tr", "translate", "QT_TR_NOOP", "QT_TRANSLATE_NOOP"};
  std::vector<Literal> literals;
  struct Call {
    std::string callee;
    int commas;
  };
  std::vector<Call> calls;  // each open parenthesis: who is called, which argument
  std::string identifier, lastIdentifier;
  std::set<int> exempt;
  int line = 1;
  bool joinable = false;  // the last token was a literal
  const std::size_t n = code.size();
  for (std::size_t i = 0; i < n;) {
    const char c = code[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && code[i + 1] == '/') {
      const std::size_t end = code.find('\n', i);
      const std::string comment = code.substr(i, end == std::string::npos ? std::string::npos : end - i);
      if (comment.find("untranslated:") != std::string::npos) exempt.insert(line);
      i = end == std::string::npos ? n : end;
      continue;
    }
    if (c == '/' && i + 1 < n && code[i + 1] == '*') {
      const std::size_t end = code.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? n : end + 2;
      line += static_cast<int>(std::count(code.begin() + static_cast<long>(i), code.begin() + static_cast<long>(stop), '\n'));
      i = stop;
      continue;
    }
    if (c == '#' && (i == 0 || code[i - 1] == '\n')) {  // #include "x.h", #error "..."
      const std::size_t end = code.find('\n', i);
      i = end == std::string::npos ? n : end;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9');
    if (c == '"' || (c == 'R' && i + 1 < n && code[i + 1] == '"' &&
                     (identifier.empty() || identifier == "u8" || identifier == "L" || identifier == "u" ||
                      identifier == "U"))) {
      const int startLine = line;
      std::string text;
      if (c == 'R') {
        const std::size_t open = code.find('(', i + 2);
        // Built by appending: GCC 12's release build mistakes ")" + ... for
        // an overlapping copy.
        std::string delimiter(1, ')');
        delimiter.append(code, i + 2, open - i - 2);
        delimiter += '"';
        const std::size_t close = code.find(delimiter, open);
        text = code.substr(open + 1, close - open - 1);
        line += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        i = close + delimiter.size();
      } else {
        ++i;
        std::string body;
        while (i < n && code[i] != '"') {
          if (code[i] == '\\' && i + 1 < n) {
            body += code[i];
            ++i;
          }
          body += code[i];
          ++i;
        }
        ++i;
        text = Unescaped(body);
      }
      identifier.clear();
      const bool marked = !calls.empty() && kMarking.count(calls.back().callee);
      const bool context = marked && calls.back().commas == 0 &&
                           (calls.back().callee == "translate" || calls.back().callee == "QT_TRANSLATE_NOOP");
      if (joinable && !literals.empty()) {
        literals.back().text += text;
      } else {
        literals.push_back({text, startLine, marked, false, context});
      }
      if (exempt.count(startLine) || exempt.count(line)) literals.back().exempt = true;
      joinable = true;
      continue;
    }
    if (c == '\'' && !(i > 0 && code[i - 1] >= '0' && code[i - 1] <= '9' && !identifier.empty())) {
      ++i;
      while (i < n && code[i] != '\'') i += code[i] == '\\' ? 2 : 1;
      ++i;
      joinable = false;
      identifier.clear();
      continue;
    }
    if (letter) {
      identifier += c;
      ++i;
      continue;
    }
    if (!identifier.empty()) {
      lastIdentifier = identifier;
      identifier.clear();
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '(') {
      calls.push_back({lastIdentifier, 0});
    } else if (c == ')') {
      if (!calls.empty()) calls.pop_back();
    } else if (c == ',' && !calls.empty()) {
      ++calls.back().commas;
    }
    // Only an identifier right before "(" names the call.
    lastIdentifier.clear();
    joinable = false;
    ++i;
  }
  for (Literal& literal : literals) {
    if (exempt.count(literal.line)) literal.exempt = true;
  }
  return literals;
}

// Each C++ file of the folders lupdate reads, with its path from the source
// folder. The form is lupdate's own to read.
std::vector<std::pair<std::string, std::string>> SourceFiles() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string folder : {KORVANE_CATALOGUE_FOLDERS}) {
    const fs::path path = fs::path(KORVANE_SOURCE_DIR) / folder;
    if (!fs::is_directory(path)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      std::ifstream file(entry.path(), std::ios::binary);
      std::stringstream code;
      code << file.rdbuf();
      files.emplace_back(fs::relative(entry.path(), KORVANE_SOURCE_DIR).generic_string(), code.str());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Catalogue, EveryGermanTextOfTheCodeIsMarkedAndTranslated) {
  std::set<std::string_view> english;
  const Catalogue catalogue = CatalogueOf(Language::English);
  for (std::size_t i = 0; i < catalogue.size; ++i) english.insert(catalogue.entries[i].german);
  std::string unmarked, untranslated;
  for (const auto& [path, code] : SourceFiles()) {
    for (const Literal& literal : StringLiterals(code)) {
      const std::string where = "  " + path + ":" + std::to_string(literal.line) + ": \"" + literal.text + "\"\n";
      if (literal.exempt || literal.context) continue;
      if (!literal.marked && LooksGerman(literal.text)) unmarked += where;
      // lupdate took it (or missed it: an argument that is not one literal),
      // and someone translated it.
      if (literal.marked && !english.count(literal.text)) untranslated += where;
    }
  }
  EXPECT_EQ(unmarked, "") << "German texts not marked with Tr()/TrNoop()/tr(), nor as "
                             "\"untranslated:\" in a comment on their line";
  EXPECT_EQ(untranslated, "") << "Marked texts without English in the catalogue (build the target "
                                 "korvane-catalogue, translate, or mark one literal, not an expression)";
}

TEST(Catalogue, TheScanSeesMarksCallsAndExemptions) {
  const std::string code =
      "#include \"nicht/gesucht.h\"\n"
      "auto a = Tr(\"Datei fehlt\");\n"
      "auto b = Format(Tr(\"Zeile %1\"), std::string(\"und\"));\n"
      "const char* c[] = {TrNoop(\"Fehler\"), \"Fehler \"\n  \"beim Lesen\"};\n"
      "auto d = Name(\"Prüfsumme\");  // untranslated: a key\n"
      "auto e = R\"(Rohtext\n über Zeilen)\"; char f = '\"'; auto g = \"ä\";\n";
  const std::vector<Literal> found = StringLiterals(code);
  ASSERT_EQ(found.size(), 8u);
  const std::vector<std::pair<std::string, bool>> expected = {
      {"Datei fehlt", true}, {"Zeile %1", true},         {"und", false}, {"Fehler", true},
      {"Fehler beim Lesen", false}, {"Prüfsumme", true}, {"Rohtext\n über Zeilen", false},
      {"ä", false}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(found[i].text, expected[i].first) << i;
    EXPECT_EQ(found[i].marked || found[i].exempt, expected[i].second) << i;
  }
  EXPECT_EQ(found[4].line, 4);
  EXPECT_TRUE(found[5].exempt);
  const std::vector<Literal> qt = StringLiterals("QCoreApplication::translate(\"TForm1\", \"Zeile \\\"%1\\\"\\n\")");
  ASSERT_EQ(qt.size(), 2u);
  EXPECT_TRUE(qt[0].context);
  EXPECT_FALSE(qt[1].context);
  EXPECT_EQ(qt[1].text, "Zeile \"%1\"\n");
  EXPECT_TRUE(LooksGerman("Fehler beim Lesen"));
  EXPECT_TRUE(LooksGerman("Größe"));
  EXPECT_FALSE(LooksGerman("read error at line 3: checksum wrong"));
  EXPECT_FALSE(LooksGerman("ATmega8 CKSEL3 0x1E9307"));
}

// The placeholders %1 ... %9 of a text, counted.
std::multiset<char> Placeholders(std::string_view text) {
  std::multiset<char> found;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') found.insert(text[i + 1]);
  }
  return found;
}

std::string Edges(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \n\t");
  if (first == std::string_view::npos) return std::string(text);
  const std::size_t last = text.find_last_not_of(" \n\t");
  return std::string(text.substr(0, first)) + "|" + std::string(text.substr(last + 1));
}

TEST(Catalogue, EnglishKeepsThePlaceholdersAndTheSpacingOfTheGerman) {
  const Catalogue english = CatalogueOf(Language::English);
  std::string faults;
  for (std::size_t i = 0; i < english.size; ++i) {
    const std::string_view german = english.entries[i].german;
    const std::string_view translation = english.entries[i].translation;
    if (Placeholders(german) != Placeholders(translation)) {
      faults += "  placeholders differ: \"" + std::string(german) + "\" -> \"" + std::string(translation) + "\"\n";
    }
    // The window and the CLI line texts up by their spaces and line ends.
    if (Edges(german) != Edges(translation)) {
      faults += "  leading or trailing space differs: \"" + std::string(german) + "\" -> \"" +
                std::string(translation) + "\"\n";
    }
    if (LooksGerman(translation)) {
      faults += "  still German: \"" + std::string(translation) + "\"\n";
    }
  }
  EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
}  // namespace korvane
