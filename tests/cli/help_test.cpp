// SPDX-License-Identifier: GPL-3.0-or-later
// What --help says on every system: each part --part takes, and the
// commands' values; in each language it fits a terminal of 80 columns.
#include "cli/help.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "i18n/language.h"
#include "parts/parts.h"

namespace korvane::cli {
namespace {

TEST(Help, listsEveryPartIdThatPartTakesAndNoOther) {
  const std::string help = HelpText();
  const size_t from = help.find("  --part TEIL");
  const size_t to = help.find("  --port PORT");
  ASSERT_NE(from, std::string::npos) << help;
  ASSERT_LT(from, to) << help;
  const std::string block = help.substr(from, to - from);
  // Every word that looks like an id (m, digits, letters) is one.
  std::set<std::string> listed;
  static const std::regex id("\\bm[0-9]+[a-z]*\\b");
  for (auto it = std::sregex_iterator(block.begin(), block.end(), id); it != std::sregex_iterator();
       ++it)
    listed.insert(it->str());
  std::set<std::string> ids;
  for (const Part* part : AllParts()) ids.insert(std::string(part->id));
  EXPECT_EQ(listed, ids) << block;
  EXPECT_NE(block.find("auto"), std::string::npos) << block;
}

TEST(Help, everyLineFitsInSeventyNineColumnsInEveryLanguage) {
  for (const Language language : {Language::German, Language::English}) {
    SetLanguage(language);
    const std::string help = HelpText();
    SetLanguage(Language::German);
    size_t start = 0;
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = help.substr(start, end - start);
      size_t columns = 0;  // characters, not UTF-8 bytes
      for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(columns, 79u) << (language == Language::English ? "en: " : "de: ") << line;
    }
    EXPECT_EQ(start, help.size()) << "the help ends without a line end";
  }
}

}  // namespace
}  // namespace korvane::cli
