// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/environment.h"

namespace korvane {
namespace {

using testing::ScopedVariable;

struct EnvironmentCase {
  std::optional<std::string> language, lcAll, lcMessages, lang;
  Language expected;
};

TEST(LanguageFromEnvironment, FollowsLanguageThenTheLocaleVariables) {
  const Language de = Language::German, en = Language::English;
  const std::vector<EnvironmentCase> cases = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, de},
      {std::nullopt, std::nullopt, std::nullopt, "en_US.UTF-8", en},
      {std::nullopt, std::nullopt, std::nullopt, "de_DE.UTF-8", de},
      {std::nullopt, std::nullopt, std::nullopt, "C.UTF-8", de},
      {std::nullopt, std::nullopt, std::nullopt, "fr_FR.UTF-8", de},
      {std::nullopt, std::nullopt, std::nullopt, "", de},
      {std::nullopt, std::nullopt, std::nullopt, "EN_gb", en},
      // LC_ALL before LC_MESSAGES before LANG: the first one set decides, even
      // when it names a language without a catalogue.
      {std::nullopt, "de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", de},
      {std::nullopt, std::nullopt, "en_GB.UTF-8", "de_DE.UTF-8", en},
      {std::nullopt, "fr_FR.UTF-8", std::nullopt, "en_US.UTF-8", de},
      {std::nullopt, "", std::nullopt, "en_US.UTF-8", en},
      // LANGUAGE is a list; its first language that we have wins over the rest.
      {"en", std::nullopt, std::nullopt, "de_DE.UTF-8", en},
      {"fr:en_GB:de", std::nullopt, std::nullopt, "de_DE.UTF-8", en},
      {"fr:de", std::nullopt, std::nullopt, "en_US.UTF-8", de},
      {"fr:it", std::nullopt, std::nullopt, "en_US.UTF-8", en},
      {"::", std::nullopt, std::nullopt, "en_US.UTF-8", en},
  };
  for (const EnvironmentCase& c : cases) {
    ScopedVariable language("LANGUAGE", c.language), lcAll("LC_ALL", c.lcAll),
        lcMessages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
    EXPECT_EQ(LanguageFromEnvironment(), c.expected)
        << "LANGUAGE=" << c.language.value_or("(unset)") << " LC_ALL=" << c.lcAll.value_or("(unset)")
        << " LC_MESSAGES=" << c.lcMessages.value_or("(unset)") << " LANG=" << c.lang.value_or("(unset)");
  }
}

TEST(ChooseLanguage, TheOptionWinsAndIsTakenOutOfTheArguments) {
  ScopedVariable language("LANGUAGE", std::nullopt), lcAll("LC_ALL", std::nullopt),
      lcMessages("LC_MESSAGES", std::nullopt), lang("LANG", "en_US.UTF-8");
  struct Case {
    std::vector<const char*> argv;
    Language expected;
    std::string unknown;
    bool missing;
    std::vector<std::string> rest;
  };
  const std::vector<Case> cases = {
      {{"korvane-cli", "read", "x.hex"}, Language::English, "", false, {"korvane-cli", "read", "x.hex"}},
      {{"korvane-cli", "--lang", "de", "read"}, Language::German, "", false, {"korvane-cli", "read"}},
      {{"korvane-cli", "read", "--lang=de_AT"}, Language::German, "", false, {"korvane-cli", "read"}},
      {{"korvane-cli", "--lang", "fr", "read"}, Language::English, "fr", false, {"korvane-cli", "read"}},
      {{"korvane-cli", "--lang=", "read"}, Language::English, "", true, {"korvane-cli", "read"}},
      {{"korvane-cli", "--lang=xx", "--lang", "de"}, Language::German, "", false, {"korvane-cli"}},
      {{"korvane-cli", "read", "--lang"}, Language::English, "", true, {"korvane-cli", "read"}},
      {{"korvane-cli", "--language", "de"}, Language::English, "", false, {"korvane-cli", "--language", "de"}},
  };
  for (const Case& c : cases) {
    const int argc = static_cast<int>(c.argv.size());
    const LanguageChoice choice = ChooseLanguage(argc, c.argv.data());
    std::string line;
    for (const char* a : c.argv) line += std::string(a) + " ";
    EXPECT_EQ(choice.language, c.expected) << line;
    EXPECT_EQ(choice.unknown, c.unknown) << line;
    EXPECT_EQ(choice.missing, c.missing) << line;
    EXPECT_EQ(WithoutLanguageOption(argc, c.argv.data()), c.rest) << line;
  }
}

TEST(Format, PutsTheArgumentsInPlaceOfTheirNumbers) {
  EXPECT_EQ(Format("Zeile %1: Prüfsumme falsch", 12), "Zeile 12: Prüfsumme falsch");
  EXPECT_EQ(Format("%2 vor %1", "a", std::string("b")), "b vor a");
  EXPECT_EQ(Format("%1%1 %3", 7u, -3), "77 %3");
  EXPECT_EQ(Format("100% und %", 1), "100% und %");
  // An argument's own text is never read as a pattern.
  EXPECT_EQ(Format("%1 %2", "%2", "x"), "%2 x");
  EXPECT_EQ(Format("%1", std::string_view("ab").substr(1)), "b");
}

TEST(Tr, GermanByDefaultAndTheCataloguesTextInEnglish) {
  const Catalogue english = CatalogueOf(Language::English);
  ASSERT_GT(english.size, 0u);
  const CatalogueEntry& entry = english.entries[0];
  EXPECT_EQ(CurrentLanguage(), Language::German);
  EXPECT_EQ(Tr(entry.german), entry.german);
  SetLanguage(Language::English);
  EXPECT_EQ(Tr(entry.german), entry.translation);
  // A text without an entry stays as it is.
  EXPECT_EQ(Tr("Kein Eintrag im Katalog \x01"), "Kein Eintrag im Katalog \x01");
  SetLanguage(Language::German);
  EXPECT_EQ(Tr(entry.german), entry.german);
}

}  // namespace
}  // namespace korvane
