// SPDX-License-Identifier: GPL-3.0-or-later
// What --help says on every system: each part --part takes, and the
// commands' values.
#include "cli/help.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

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

}  // namespace
}  // namespace korvane::cli
