// SPDX-License-Identifier: GPL-3.0-or-later
// The language of every text the user reads. The texts in the code are German
// and stay the default; translations/korvane_<code>.ts holds each other
// language, compiled into a table at build time, so no file is needed at run
// time and nothing here uses Qt. Front ends choose the language once, first.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvane {

enum class Language { German, English };

void SetLanguage(Language language);
Language CurrentLanguage();

// "de" and "en", also as locale names ("en_US.UTF-8", "de_AT@euro", "en-GB");
// false for a language without a catalogue, "C" and "POSIX" among them.
bool LanguageFromName(std::string_view name, Language* language);

// What the environment names: the first entry of LANGUAGE (a colon list) that
// we have, else the first of LC_ALL, LC_MESSAGES and LANG that is set; German
// when none of them names a language we have.
Language LanguageFromEnvironment();

// The start-up choice: "--lang X" or "--lang=X" among the arguments wins over
// the environment. `unknown` is the value of a --lang we have no catalogue for
// (the front end refuses it as a wrong call), `missing` a --lang without one.
struct LanguageChoice {
  Language language = Language::German;
  std::string unknown;
  bool missing = false;
};
LanguageChoice ChooseLanguage(int argc, const char* const* argv);
// The wrong call in a choice, in the chosen language; "" when there is none.
std::string LanguageChoiceError(const LanguageChoice& choice);
// The arguments without any --lang and its value, for the front end's parser.
std::vector<std::string> WithoutLanguageOption(int argc, const char* const* argv);

// `german` in the current language: the text itself, or its translation. Pass
// a literal: lupdate collects the calls of Tr and TrNoop for the catalogue. A
// text without a translation stays German (a test finds those).
std::string Tr(const char* german);
// Marks a text for the catalogue where it is defined (a table), for Tr later.
constexpr const char* TrNoop(const char* german) { return german; }

// `pattern` with %1 ... %9 replaced by the arguments: strings as they are,
// integers in decimal. A % that is not followed by the number of an argument
// stays as it is.
std::string FormatList(std::string_view pattern, const std::vector<std::string>& args);

namespace language_detail {
inline std::string ArgText(std::string_view text) { return std::string(text); }
inline std::string ArgText(const std::string& text) { return text; }
inline std::string ArgText(const char* text) { return text ? std::string(text) : std::string(); }
template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
std::string ArgText(T value) {
  return std::to_string(value);
}
}  // namespace language_detail

template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
  return FormatList(pattern, {language_detail::ArgText(args)...});
}

// One translated text of a catalogue, for the tests that check them all.
struct CatalogueEntry {
  const char* german;
  const char* translation;
};
struct Catalogue {
  const CatalogueEntry* entries;
  std::size_t size;
};
Catalogue CatalogueOf(Language language);  // German's is empty

}  // namespace korvane
