// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/language.h"

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace korvane {

// Built from translations/korvane_en.ts by cmake/catalogue.cmake.
extern const CatalogueEntry kCatalogueEn[];
extern const std::size_t kCatalogueEnSize;

namespace {

// Atomic, so Tr may run on one thread while SetLanguage runs on another.
std::atomic<Language> current{Language::German};

const std::unordered_map<std::string_view, const char*>& EnglishTexts() {
  // Built on first use, once even with several threads, and never freed, so texts stay available
  // during program exit. The keys are views into the catalogue's own strings; of duplicate German
  // texts the first entry counts.
  static const auto* texts = [] {
    auto* map = new std::unordered_map<std::string_view, const char*>();
    for (std::size_t i = 0; i < kCatalogueEnSize; ++i) {
      map->emplace(kCatalogueEn[i].german, kCatalogueEn[i].translation);
    }
    return map;
  }();
  return *texts;
}

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

constexpr std::string_view kOption = "--lang";

}  // namespace

void SetLanguage(Language language) { current.store(language); }

Language CurrentLanguage() { return current.load(); }

// On false *language is left untouched, which lets callers go on with the value they had. The
// whole code must match: "en_US" is cut to "en", while "english" is refused.
bool LanguageFromName(std::string_view name, Language* language) {
  // The language code is what comes before the territory, codeset or modifier.
  const std::size_t end = name.find_first_of("_-.@");
  std::string code(name.substr(0, end));
  for (char& c : code) {
    // Folds ASCII only, so the result does not depend on the C locale as tolower would.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (code == "de") {
    *language = Language::German;
    return true;
  }
  if (code == "en") {
    *language = Language::English;
    return true;
  }
  return false;
}

Language LanguageFromEnvironment() {
  Language language = Language::German;
  // With "fr:en" the first entry is refused and the second gives English. If no entry fits, the
  // search goes on with the locale variables.
  if (const char* list = Environment("LANGUAGE")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      if (LanguageFromName(rest.substr(0, colon), &language)) return language;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = Environment(name)) {
      // The first variable set decides even if its language is unknown: LC_ALL=C with LANG=en_US
      // gives German.
      return LanguageFromName(value, &language) ? language : Language::German;
    }
  }
  return Language::German;
}

// Later options override earlier ones: "--lang fr --lang en" ends as English without an error,
// while "--lang en --lang fr" keeps English and reports "fr" as unknown.
LanguageChoice ChooseLanguage(int argc, const char* const* argv) {
  LanguageChoice choice;
  choice.language = LanguageFromEnvironment();
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    std::string_view value;
    if (argument == kOption) {
      if (i + 1 >= argc) {
        choice.missing = true;
        return choice;
      }
      // The next argument is the value whatever it looks like, so "--lang --help" yields the
      // unknown language "--help".
      value = argv[++i];
    } else if (argument.size() > kOption.size() && argument.substr(0, kOption.size() + 1) == "--lang=") {
      value = argument.substr(kOption.size() + 1);
    } else {
      continue;
    }
    if (value.empty()) {
      choice.missing = true;
      return choice;
    }
    Language named = Language::German;
    if (LanguageFromName(value, &named)) {
      choice.language = named;
      choice.unknown.clear();
    } else {
      choice.unknown = std::string(value);
    }
  }
  return choice;
}

// Tr uses the current language, so SetLanguage must have been called with choice.language for the
// message to appear in it.
std::string LanguageChoiceError(const LanguageChoice& choice) {
  if (choice.missing) return Tr("--lang: die Sprache fehlt (de oder en)");
  if (!choice.unknown.empty()) {
    return Format(Tr("--lang: unbekannte Sprache \"%1\" (de oder en)"), choice.unknown);
  }
  return "";
}

// Must recognise the same forms as ChooseLanguage. The program name at index 0 is kept, and a last
// "--lang" without a value is dropped too.
std::vector<std::string> WithoutLanguageOption(int argc, const char* const* argv) {
  std::vector<std::string> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (i > 0 && argument == kOption) {
      ++i;
      continue;
    }
    if (i > 0 && argument.substr(0, kOption.size() + 1) == "--lang=") continue;
    rest.emplace_back(argument);
  }
  return rest;
}

std::string Tr(const char* german) {
  if (current.load() == Language::English) {
    const auto& texts = EnglishTexts();
    // The lookup compares the text's content, not its pointer, so equal literals from different
    // places find the same entry.
    const auto found = texts.find(german);
    if (found != texts.end()) return found->second;
  }
  return german;
}

std::string FormatList(std::string_view pattern, const std::vector<std::string>& args) {
  std::string text;
  text.reserve(pattern.size());
  // One pass over the pattern; inserted arguments are not searched again, so "%1/%2" with "%2" and
  // "b" gives "%2/b". Only one digit counts: "%10" is argument 1 followed by "0".
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (index < args.size()) {
        text += args[index];
        ++i;
        continue;
      }
    }
    text += pattern[i];
  }
  return text;
}

Catalogue CatalogueOf(Language language) {
  if (language == Language::English) return {kCatalogueEn, kCatalogueEnSize};
  return {nullptr, 0};
}

}  // namespace korvane
