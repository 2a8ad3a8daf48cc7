// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli's language: German unless the environment or --lang names
// English, chosen before anything is printed, and a --lang it cannot follow
// refused as a wrong call.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/run_cli.h"

namespace korvane {
namespace {

using testing::CliRun;

using CliLanguage = CliFixture;

// What a few commands print, in one language. The texts are korvane-cli's
// own; a message from a library below it is matched by the part added here.
struct Texts {
  const char* helpStart;
  const char* unknownCommand;
  const char* untouched;  // after the reason a file is refused
  const char* written;    // the start of flash's done line
  const char* bytes;      // and its byte count
};
constexpr Texts kGerman = {"Aufruf: korvane-cli BEFEHL [ARGUMENTE]",
                           "korvane-cli: unbekannter Befehl dance (--help zeigt alle)\n",
                           " (Chip nicht berührt)\n",
                           "Geschrieben und geprüft: ", "(2048 Bytes) in "};
constexpr Texts kEnglish = {"Usage: korvane-cli COMMAND [ARGUMENTS]",
                            "korvane-cli: unknown command dance (--help lists them all)\n",
                            " (chip not touched)\n", "Written and verified: ", "(2048 bytes) in "};

struct Way {
  const char* name;
  std::map<std::string, std::string> env;
  std::vector<std::string> before, after;  // around the command's own words
  const Texts* texts;
};

TEST_F(CliLanguage, environmentAndOptionChooseTheLanguageOfEveryText) {
  const Way ways[] = {
      {"nothing set", {}, {}, {}, &kGerman},
      {"LANG", {{"LANG", "en_US.UTF-8"}}, {}, {}, &kEnglish},
      {"LANGUAGE", {{"LANGUAGE", "en"}, {"LANG", "de_DE.UTF-8"}}, {}, {}, &kEnglish},
      {"--lang en", {}, {"--lang", "en"}, {}, &kEnglish},
      {"--lang=en last", {}, {}, {"--lang=en"}, &kEnglish},
      {"--lang de over LANG", {{"LANG", "en_US.UTF-8"}}, {"--lang", "de"}, {}, &kGerman},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const auto run = [&](std::vector<std::string> words) {
      words.insert(words.begin(), way.before.begin(), way.before.end());
      words.insert(words.end(), way.after.begin(), way.after.end());
      return Run(words, way.env);
    };
    const Texts& texts = *way.texts;

    const CliRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with(texts.helpStart)) << help.out.substr(0, 80);

    const CliRun wrong = run({"dance"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err, texts.unknownCommand);

    const CliRun missing = run({"flash", dir_ + "/missing.hex"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_TRUE(missing.err.ends_with(texts.untouched)) << missing.err;

    const CliRun flash = run({"flash", Fixture("blink_2k.hex")});
    EXPECT_EQ(flash.exitCode, 0) << flash.err;
    EXPECT_TRUE(flash.out.starts_with(texts.written)) << flash.out;
    EXPECT_NE(flash.out.find(texts.bytes), std::string::npos) << flash.out;
  }
}

TEST_F(CliLanguage, aLanguageItCannotFollowIsAWrongCallBeforeAnythingElse) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Case& c :
       {Case{{"--lang", "fr", "signature"},
             "korvane-cli: --lang: unbekannte Sprache \"fr\" (de oder en)\n"},
        Case{{"--lang=", "--help"}, "korvane-cli: --lang: die Sprache fehlt (de oder en)\n"},
        Case{{"signature", "--lang"}, "korvane-cli: --lang: die Sprache fehlt (de oder en)\n"}}) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.says;
    EXPECT_EQ(run.err, c.says);
    EXPECT_EQ(run.out, "");  // not even --help
  }
}

TEST_F(CliLanguage, versionIsTheProjects) {
  const CliRun run = Run({"--version", "--lang", "en"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "korvane-cli " KORVANE_VERSION "\n");
}

}  // namespace
}  // namespace korvane
