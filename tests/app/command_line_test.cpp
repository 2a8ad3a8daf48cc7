// SPDX-License-Identifier: GPL-3.0-or-later
// korvane's command line: what it asks of the window, the wrong calls, the
// help's contents; and the built program answering --help, --version and a
// wrong call on a machine without any display, quickly, in either language.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "i18n/language.h"
#include "tests/e2e/run_cli.h"
#include "tests/support/environment.h"

namespace korvane {
namespace {

// The line as main() reads it: --lang taken out first.
CommandLine Parse(const std::vector<std::string>& args) {
  // The program name fills argv[0], as main() gets it, so one word in args makes a count of 2.
  // There is no closing null pointer, so the count passed along is the only bound.
  std::vector<const char*> argv = {"korvane"};
  // The pointers borrow the characters held in args and stay valid only while those strings live
  // unchanged.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseCommandLine(WithoutLanguageOption(static_cast<int>(argv.size()), argv.data()));
}

// Whether the word after an option is the file depends on whether that option takes a value. After
// -platform, "offscreen" is skipped and a.hex is the file; after -reverse, a.hex is the file at
// once.
TEST(CommandLine, findsTheFileAndLeavesQtsOptionsToQt) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string file;
  };
  const Case cases[] = {
      {"nothing", {}, ""},
      {"a HEX file", {"blink.hex"}, "blink.hex"},
      {"a path with a blank", {"/home/a b/out.ihx"}, "/home/a b/out.ihx"},
      {"any other file, for the window to refuse", {"notes.txt"}, "notes.txt"},
      {"--lang and its value are no file", {"--lang", "en", "blink.hex"}, "blink.hex"},
      {"--lang=en", {"blink.hex", "--lang=en"}, "blink.hex"},
      {"Qt's option and its value are no file", {"-platform", "offscreen", "a.hex"}, "a.hex"},
      {"Qt's options with two dashes", {"--style", "fusion", "a.hex"}, "a.hex"},
      {"Qt's option with its value after =", {"-style=fusion", "a.hex"}, "a.hex"},
      {"Qt's options without a value", {"-reverse", "a.hex", "-widgetcount"}, "a.hex"},
      {"Qt's option whose value only follows =", {"-qmljsdebugger=port:1234", "a.hex"}, "a.hex"},
      {"after -- a word with a dash is a file", {"--", "-old.hex"}, "-old.hex"},
      {"a lone dash is a file name", {"-"}, "-"},
  };
  for (const Case& c : cases) {
    // All rows fail at the same source lines, so the trace is what tells which row it was.
    SCOPED_TRACE(c.name);
    const CommandLine line = Parse(c.args);
    // Printing the parser's message shows why a line that should open the window was turned down.
    EXPECT_EQ(line.action, StartAction::Window) << line.error;
    EXPECT_EQ(line.options.hexFile, c.file);
    EXPECT_EQ(line.error, "");
  }
}

// The order of the words matters: "--version --bogus" is answered with the version, while "-x
// --help" is a wrong call about -x. A file name alone decides nothing, so "blink.hex --help" still
// gives the help.
TEST(CommandLine, theFirstOfHelpVersionAndAWrongCallDecides) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    StartAction action;
    std::string error;
  };
  // After "--" even "--help" counts as a file name, which is why that row expects the window. The
  // rows compare action and message only, not the file.
  const Case cases[] = {
      {"--help", {"--help"}, StartAction::Help, ""},
      {"-h", {"-h"}, StartAction::Help, ""},
      {"--help after a file", {"blink.hex", "--help"}, StartAction::Help, ""},
      {"--version", {"--version"}, StartAction::Version, ""},
      {"--version before a wrong option", {"--version", "--bogus"}, StartAction::Version, ""},
      {"an unknown option",
       {"--bogus"},
       StartAction::WrongCall,
       "unbekannte Option --bogus (--help zeigt alle)"},
      {"a wrong option before --help",
       {"-x", "--help"},
       StartAction::WrongCall,
       "unbekannte Option -x (--help zeigt alle)"},
      {"a Qt option without its value",
       {"a.hex", "-platform"},
       StartAction::WrongCall,
       "-platform braucht einen Wert"},
      {"a value for a Qt option that takes none",
       {"-reverse=yes"},
       StartAction::WrongCall,
       "unbekannte Option -reverse=yes (--help zeigt alle)"},
      {"a Qt option whose value must follow =",
       {"-dialogs", "a.hex"},
       StartAction::WrongCall,
       "unbekannte Option -dialogs (--help zeigt alle)"},
      {"-- is no help", {"--", "--help"}, StartAction::Window, ""},
      {"two files",
       {"a.hex", "b.hex"},
       StartAction::WrongCall,
       "mehr als eine Datei: a.hex, b.hex"},
      {"an empty file name", {""}, StartAction::WrongCall, "leerer Dateiname"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.error, c.error);
  }
}

// The window takes its file from QApplication's arguments, which Qt gives
// as text: the path comes back in UTF-8, as the file dialog gives one.
TEST(CommandLine, theWindowReadsTheFileFromItsArguments) {
  // In UTF-8, Ü is C3 9C and ä is C3 A4. A hex escape takes in every hex digit that follows it;
  // these end in time because m and u are not hex digits. A letter from a to f there would need
  // the literal split.
  EXPECT_EQ(StartupOptionsFrom({"korvane", "--lang", "en", "Ümläute/blink.hex"}).hexFile,
            "\xC3\x9Cml\xC3\xA4ute/blink.hex");
  EXPECT_EQ(StartupOptionsFrom({"korvane"}).hexFile, "");
  // A line main() refuses asks nothing of a window.
  EXPECT_EQ(StartupOptionsFrom({"korvane", "a.hex", "b.hex"}).hexFile, "");
  // The file stands before --help and is still not handed on, since the line as a whole asks for
  // no window.
  EXPECT_EQ(StartupOptionsFrom({"korvane", "a.hex", "--help"}).hexFile, "");
}

// A newline at the end of the text adds no empty last line, but blank lines in between are kept.
// Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counted in characters, not bytes: the German text has umlauts.
size_t Columns(const std::string& line) {
  size_t columns = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "für" has four
  // bytes, 66 C3 BC 72, and counts as 3.
  for (const unsigned char c : line) columns += (c & 0xC0) != 0x80;
  return columns;
}

TEST(CommandLine, theHelpNamesTheCallTheOptionsAndTheWindowsVariables) {
  // The help follows the language set for the whole process, so it must be set before the text is
  // fetched.
  SetLanguage(Language::German);
  const std::string help = WindowHelpText();
  const std::vector<std::string> lines = Lines(help);
  // This has to stop the test when it fails, because lines[0] and lines[1] are read next.
  ASSERT_GE(lines.size(), 2u);
  // The two forms of the call, as help2man reads them for the man page.
  EXPECT_EQ(lines[0], "Aufruf: korvane [DATEI.hex] [--lang de|en]");
  EXPECT_EQ(lines[1], "  oder: korvane --help|--version");
  // The headings carry a newline on both sides, so they must stand on lines of their own; the bare
  // word inside a sentence would not do.
  for (const char* named :
       {"--lang de|en", "--help", "--version", "DATEI.hex", "KORVANE_COM<n>", "KORVANE_SIM_STATE",
        "KORVANE_SIM_PART", "KORVANE_SIM_CLOCK", "KORVANE_SIM_FAULT", "KORVANE_SIM_TARGET",
        "KORVANE_SIM_CRYSTAL_HZ", "QT_QPA_PLATFORM", "Korvane.ini", "\nOptionen:\n",
        "\nUmgebung:\n", "\nDateien:\n"}) {
    EXPECT_NE(help.find(named), std::string::npos) << named;
  }
  // The model of a cable is for tests; the README lists its variables.
  EXPECT_EQ(help.find("KORVANE_FTDI_MODEL"), std::string::npos);
  for (const Language language : {Language::German, Language::English}) {
    SetLanguage(language);
    for (const std::string& line : Lines(WindowHelpText())) {
      EXPECT_LE(Columns(line), 79u) << line;
      // Columns() counts a tab as one, though a terminal shows it wider, so the width limit only
      // means something without tabs.
      EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    }
  }
  // Other tests in this process compare German messages, so English must not stay set.
  SetLanguage(Language::German);
}

// korvane itself, started with no display of any kind.
class NoDisplay : public ::testing::Test {
 protected:
  testing::CliRun Run(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {}) {
    return testing::RunCli(args, env);
  }

 private:
  // As members, these three last from before the test body until after it, which covers each Run
  // in between. QT_QPA_PLATFORM is among them because a value such as "offscreen" would let Qt
  // start without a display and hide that one was needed.
  testing::ScopedVariable display_{"DISPLAY", std::nullopt};
  testing::ScopedVariable wayland_{"WAYLAND_DISPLAY", std::nullopt};
  testing::ScopedVariable platform_{"QT_QPA_PLATFORM", std::nullopt};
};

TEST_F(NoDisplay, answersHelpVersionAndWrongCallsWithinTwoSeconds) {
  // The comma operator sets the language first and then yields the help text. Both texts come from
  // this process and are compared with what the started program prints, so this test shows that
  // the two agree, not that the wording is right.
  const std::string german = (SetLanguage(Language::German), WindowHelpText());
  const std::string english = (SetLanguage(Language::English), WindowHelpText());
  SetLanguage(Language::German);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int exitCode;
    std::string out, err;
  };
  // Answers go to standard output with exit code 0, wrong calls to standard error with 2 and
  // nothing on standard output. The row with "-platform xcb" asks for a platform that cannot start
  // here, so the version has to be printed without it.
  const Case cases[] = {
      {"--version", {"--version"}, {}, 0, "korvane " KORVANE_VERSION "\n", ""},
      {"--version with Qt's option",
       {"-platform", "xcb", "--version"},
       {},
       0,
       "korvane " KORVANE_VERSION "\n",
       ""},
      {"--help", {"--help"}, {}, 0, german, ""},
      {"--help, --lang en", {"--help", "--lang", "en"}, {}, 0, english, ""},
      {"--help, English locale", {"--help"}, {{"LANG", "en_US.UTF-8"}}, 0, english, ""},
      {"--help, --lang de over the locale",
       {"--lang=de", "--help"},
       {{"LANG", "en_GB.UTF-8"}},
       0,
       german,
       ""},
      {"an unknown option",
       {"--bogus"},
       {},
       2,
       "",
       "korvane: unbekannte Option --bogus (--help zeigt alle)\n"},
      {"an unknown option, in English",
       {"--bogus"},
       {{"LANGUAGE", "en"}},
       2,
       "",
       "korvane: unknown option --bogus (--help lists them all)\n"},
      {"two files", {"a.hex", "b.hex"}, {}, 2, "", "korvane: mehr als eine Datei: a.hex, b.hex\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::CliRun run = Run(c.args, c.env);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    // The whole stream is compared, so even a stray warning beside a correct answer fails the row.
    EXPECT_EQ(run.err, c.err);
    // The limit holds for each run by itself, not for the table together.
    EXPECT_LT(run.seconds, 2.0);
  }
}

}  // namespace
}  // namespace korvane
