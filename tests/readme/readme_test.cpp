// SPDX-License-Identifier: GPL-3.0-or-later
// The README's korvane-cli commands, run with the built program against the
// simulated chip: what the README tells a user to type keeps working, and its
// lists of options, commands, exit statuses and faults stay the program's.
//
// Which lines run:
// - Only lines of fenced blocks opened by exactly "```sh" and closed by "```".
// - A "#" at the start of a line or after a blank starts a comment. A comment
//   holding "exit N" gives the exit status the line expects; without one, 0.
// - Leading NAME=value words are environment assignments. The word after them
//   must be korvane-cli (or a path ending in /korvane-cli); any other line is
//   not one of ours and is left alone.
// - A synopsis is checked for its command and options but not run: a line
//   holding one of  [ ] < > | … ...  or a placeholder, that is a word of two or
//   more capitals and underscores with at most an extension after it
//   (FILE.hex, OUT.hex, SECONDS). COM3 holds a digit: a port, not a
//   placeholder.
// - Every other korvane-cli line runs, and must be plain words: quotes, $, \,
//   ;, &, (, ), {, }, *, ?, ~ or backquotes fail the test, since only a shell
//   could run such a line as the reader would.
//
// How they run: in README order, one after the other and sharing one chip, in
// one fresh folder holding a copy of examples/, with KORVANE_SIM_STATE in that
// folder, KORVANE_SIM_CLOCK=virtual, HOME and XDG_STATE_HOME inside it and no
// other KORVANE_* variable from outside; the line's own assignments come on
// top. Never a real device: every KORVANE_COM<n> a line sets and every COM
// name its --port gives stand for the simulated chip, a --port under /dev/
// becomes sim, an ftdi… port (and every cable `ports` looks for) is our model
// of the cable in front of it, and a
// word that leaves the folder (an absolute path, or one
// with "..") fails the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "isp/chip_reader.h"
#include "isp/flash_writer.h"
#include "isp/isp_job.h"
#include "isp/messages.h"
#include "serial/com_port.h"
#include "serial/serial.h"
#include "tests/e2e/run_cli.h"
#include "tests/support/environment.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::ReadWhole;

// The section that lists every option, variable and file in one place.
constexpr const char* kOptionsHeading = "## Every option, variable and file";

std::string ReadmeText() { return ReadWhole(KORVANE_README); }

std::string Where(int number, const std::string& text) {
  return "README.md:" + std::to_string(number) + ": " + text;
}

struct Line {
  int number = 0;  // in README.md, from 1
  std::string text;
};

std::vector<Line> ShellBlockLines(const std::string& readme) {
  std::vector<Line> lines;
  std::istringstream in(readme);
  std::string text;
  bool inside = false;
  for (int number = 1; std::getline(in, text); ++number) {
    if (inside && text.starts_with("```")) {
      inside = false;
    } else if (inside) {
      lines.push_back({number, text});
    } else if (text == "```sh") {
      inside = true;
    }
  }
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The command part of a line and its comment.
std::pair<std::string, std::string> SplitComment(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t'))
      return {text.substr(0, i), text.substr(i + 1)};
  }
  return {text, ""};
}

bool IsAssignment(const std::string& word) {
  static const std::regex assignment("[A-Za-z_][A-Za-z0-9_]*=.*");
  return std::regex_match(word, assignment);
}

bool IsCli(const std::string& word) {
  return word == "korvane-cli" || word.ends_with("/korvane-cli");
}

bool IsPlaceholder(const std::string& word) {
  static const std::regex placeholder("[A-Z_]{2,}(\\.[A-Za-z0-9]+)?");
  return std::regex_match(word, placeholder);
}

struct Command {
  Line line;
  std::vector<std::pair<std::string, std::string>> env;  // the line's assignments
  std::vector<std::string> args;                         // after korvane-cli
  bool synopsis = false;
  int expectedExit = 0;
  std::string unrunnable;  // why a line that should run cannot, or ""
};

std::vector<Command> CliCommands(const std::string& readme) {
  static const std::regex exitStatus("\\bexit\\s+([0-9]+)\\b");
  std::vector<Command> commands;
  for (const Line& line : ShellBlockLines(readme)) {
    const auto [part, comment] = SplitComment(line.text);
    const std::vector<std::string> words = Words(part);
    size_t first = 0;
    while (first < words.size() && IsAssignment(words[first])) ++first;
    if (first == words.size() || !IsCli(words[first])) continue;

    Command command;
    command.line = line;
    for (size_t i = 0; i < first; ++i) {
      const size_t eq = words[i].find('=');
      command.env.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
    command.args.assign(words.begin() + static_cast<long>(first) + 1, words.end());
    if (std::smatch m; std::regex_search(comment, m, exitStatus)) {
      command.expectedExit = std::stoi(m[1]);
    }
    command.synopsis = part.find_first_of("[]<>|") != std::string::npos ||
                       part.find("...") != std::string::npos || part.find("…") != std::string::npos;
    for (const std::string& word : command.args) command.synopsis |= IsPlaceholder(word);
    if (!command.synopsis && part.find_first_of("'\"$\\;&(){}*?~`") != std::string::npos) {
      command.unrunnable = "shell syntax in a command line; write plain words";
    }
    commands.push_back(command);
  }
  return commands;
}

// From `heading` to the next heading of the same level.
std::string Section(const std::string& readme, const std::string& heading) {
  const size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  const size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern, int group = 0) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.insert((*it)[group]);
  }
  return found;
}

const std::regex& OptionPattern() {
  static const std::regex option("--[a-z][a-z-]*");
  return option;
}

// What `korvane-cli --help` lists.
struct Help {
  std::set<std::string> options;
  std::set<std::string> optionsWithValue;  // written "--port PORT" in the help
  std::set<std::string> commands;
  std::set<std::string> exitStatuses;
  std::set<std::string> variables;
};

// Lines of the block that follows the line `title`, up to a blank line.
std::vector<std::string> HelpBlock(const std::string& help, const std::string& title) {
  std::vector<std::string> block;
  std::istringstream in(help);
  std::string text;
  while (std::getline(in, text) && text != title) {
  }
  while (std::getline(in, text) && !text.empty()) block.push_back(text);
  return block;
}

Help ParseHelp(const std::string& text) {
  Help help;
  help.options = Matches(text, OptionPattern());
  help.optionsWithValue = Matches(text, std::regex("(--[a-z][a-z-]*) [A-Z]{2,}"), 1);
  static const std::regex command("  ([a-z][a-z0-9]*) .*");
  for (const std::string& line : HelpBlock(text, "Befehle:")) {
    if (std::smatch m; std::regex_match(line, m, command)) help.commands.insert(m[1]);
  }
  static const std::regex status(" +([0-9]+) .*");
  for (const std::string& line : HelpBlock(text, "Exit-Status:")) {
    if (std::smatch m; std::regex_match(line, m, status)) help.exitStatuses.insert(m[1]);
  }
  help.variables = Matches(text, std::regex("KORVANE_[A-Z_]*[A-Z](<n>)?"));
  return help;
}

// The command word of a run: the first word that is neither an option nor
// the value of one.
std::string CommandWord(const Command& command, const Help& help) {
  for (size_t i = 0; i < command.args.size(); ++i) {
    const std::string& word = command.args[i];
    if (!word.starts_with("-")) return word;
    if (help.optionsWithValue.contains(word)) ++i;
  }
  return "";
}

bool LeavesFolder(const std::string& path) {
  return path.starts_with("/") || path.find("..") != std::string::npos;
}

std::string Joined(const std::set<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

class Readme : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing from the shell that started the tests may reach a command: a
    // KORVANE_COM<n> from there could name a real device.
    for (const std::string& name : testing::EnvironmentNames()) {
      if (name.starts_with("KORVANE_")) testing::UnsetEnvironment(name);
    }
    testing::UnsetEnvironment("XDG_STATE_HOME");

    dir_ = ::testing::TempDir() + "korvane-readme-" + std::to_string(testing::ProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(KORVANE_EXAMPLES, dir_ + "/examples", fs::copy_options::recursive);
    started_ = fs::current_path();
    fs::current_path(dir_);
    help_ = ParseHelp(Run({"--help"}).out);
  }

  void TearDown() override {
    fs::current_path(started_);
    fs::remove_all(dir_);
  }

  // korvane-cli in the scratch folder, on the simulated chip kept there.
  CliRun Run(const std::vector<std::string>& args,
             const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> env = {
        {"HOME", dir_},
        {"XDG_STATE_HOME", dir_ + "/state"},
        {"KORVANE_SIM_STATE", dir_ + "/sim-atmega8.bin"},
        {"KORVANE_SIM_CLOCK", "virtual"},
    };
    for (const auto& [name, value] : extra) env[name] = value;
    return testing::RunCli(args, env);
  }

  // The values a KORVANE_SIM_* variable takes, as the program lists them when
  // it refuses another.
  std::vector<std::string> AcceptedValues(const std::string& variable) {
    const CliRun run = Run({"signature"}, {{variable, "no-such-value"}});
    EXPECT_EQ(run.exitCode, 2) << variable << ": " << run.err;
    const std::string said = "erwartet ";
    const size_t at = run.err.find(said);
    if (at == std::string::npos) {
      ADD_FAILURE() << variable << ": no list of values in " << run.err;
      return {};
    }
    std::string list = run.err.substr(at + said.size());
    list = list.substr(0, list.find('\n'));
    list = std::regex_replace(list, std::regex(", | oder "), " ");
    return Words(list);
  }

  std::string dir_;
  fs::path started_;
  Help help_;
};

TEST_F(Readme, everyCommandLineRunsWithTheExitStatusItStates) {
  const std::vector<Command> commands = CliCommands(ReadmeText());
  std::set<std::string> commandsRun;
  for (const Command& command : commands) {
    if (command.synopsis) continue;
    const std::string where = Where(command.line.number, command.line.text);
    if (!command.unrunnable.empty()) {
      ADD_FAILURE() << where << "\n  " << command.unrunnable;
      continue;
    }

    std::map<std::string, std::string> env;
    std::vector<std::string> args = command.args;
    std::vector<std::string> toCheck;
    for (const auto& [name, value] : command.env) {
      if (name.starts_with("KORVANE_COM")) {
        env[name] = "sim";
      } else {
        env[name] = value;
        toCheck.push_back(value);
      }
    }
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--port" && i + 1 < args.size()) {
        std::string& port = args[++i];
        if (const int n = PortComNumber(port); n > 0) {
          env["KORVANE_COM" + std::to_string(n)] = "sim";
        } else if (port.starts_with("/dev/")) {
          port = "sim";
        } else if (port == "ftdi" || port.starts_with("ftdi:") || port.starts_with("ftdi,")) {
          env["KORVANE_FTDI_MODEL"] = "1";  // never a real cable
        } else {
          toCheck.push_back(port);
        }
      } else {
        toCheck.push_back(args[i]);
      }
    }
    // Listing the ports looks at no tree but the folder's own, and asks for
    // the model's FT232R cables only.
    if (CommandWord(command, help_) == "ports") {
      env["KORVANE_FTDI_MODEL"] = "1";
      env["KORVANE_SYSFS_ROOT"] = dir_;
      env["KORVANE_DEV_ROOT"] = dir_;
    }
    bool leaves = false;
    for (const std::string& word : toCheck) leaves |= LeavesFolder(word);
    if (leaves) {
      ADD_FAILURE() << where << "\n  names a path outside the working folder";
      continue;
    }

    const CliRun run = Run(args, env);
    EXPECT_EQ(run.exitCode, command.expectedExit)
        << where << "\n  stdout: " << run.out << "\n  stderr: " << run.err;
    commandsRun.insert(CommandWord(command, help_));
  }
  for (const std::string& name : help_.commands) {
    EXPECT_TRUE(commandsRun.contains(name))
        << "korvane-cli " << name << " is in --help, but no README sh line runs it";
  }
}

TEST_F(Readme, listsExactlyTheOptionsHelpLists) {
  const std::string readme = ReadmeText();
  const std::string section = Section(readme, kOptionsHeading);
  ASSERT_FALSE(section.empty()) << "README.md has no section \"" << kOptionsHeading << "\"";
  ASSERT_FALSE(help_.options.empty()) << "no options in korvane-cli --help";

  const std::set<std::string> listed = Matches(section, OptionPattern());
  for (const std::string& option : help_.options) {
    EXPECT_TRUE(listed.contains(option))
        << option << " is in korvane-cli --help but not under \"" << kOptionsHeading << "\"";
  }
  for (const std::string& option : listed) {
    EXPECT_TRUE(help_.options.contains(option))
        << option << " is under \"" << kOptionsHeading << "\" but not in korvane-cli --help";
  }
  for (const Command& command : CliCommands(readme)) {
    for (const std::string& option :
         Matches(SplitComment(command.line.text).first, OptionPattern())) {
      EXPECT_TRUE(help_.options.contains(option))
          << Where(command.line.number, command.line.text) << "\n  " << option
          << " is not in korvane-cli --help";
    }
  }
}

TEST_F(Readme, everyCommandHasASynopsisLine) {
  std::set<std::string> described;
  for (const Command& command : CliCommands(ReadmeText())) {
    if (command.synopsis) described.insert(CommandWord(command, help_));
  }
  ASSERT_FALSE(help_.commands.empty()) << "no commands in korvane-cli --help";
  for (const std::string& name : help_.commands) {
    EXPECT_TRUE(described.contains(name))
        << "korvane-cli " << name << " is in --help, but no README synopsis line shows it";
  }
  for (const std::string& name : described) {
    EXPECT_TRUE(help_.commands.contains(name))
        << "the README shows korvane-cli " << name << ", which --help does not list";
  }
}

TEST_F(Readme, exitStatusTableMatchesHelp) {
  const std::set<std::string> rows = Matches(ReadmeText(), std::regex("\n\\| ([0-9]+) \\|"), 1);
  ASSERT_FALSE(help_.exitStatuses.empty()) << "no exit statuses in korvane-cli --help";
  EXPECT_EQ(rows, help_.exitStatuses)
      << "README table: " << Joined(rows) << "\n--help:       " << Joined(help_.exitStatuses);
}

TEST_F(Readme, namesEveryVariableAndEveryValueTheSimulationTakes) {
  const std::string section = Section(ReadmeText(), kOptionsHeading);
  ASSERT_FALSE(section.empty()) << "README.md has no section \"" << kOptionsHeading << "\"";
  std::set<std::string> variables = help_.variables;
  // The cable model's variables are left out of --help, but not out of here.
  variables.insert({"KORVANE_FTDI_MODEL", "KORVANE_FTDI_MODEL_DEVICES", "KORVANE_FTDI_MODEL_CABLE"});
  for (const char* variable : {"KORVANE_SIM_FAULT", "KORVANE_SIM_CLOCK", "KORVANE_SIM_PART"}) {
    variables.insert(variable);
    const std::vector<std::string> values = AcceptedValues(variable);
    EXPECT_FALSE(values.empty()) << variable;
    for (const std::string& value : values) {
      EXPECT_NE(section.find("`" + value + "`"), std::string::npos)
          << variable << "=" << value << " is not under \"" << kOptionsHeading << "\"";
    }
  }
  for (const std::string& variable : variables) {
    EXPECT_NE(section.find(variable), std::string::npos)
        << variable << " is not under \"" << kOptionsHeading << "\"";
  }
}

TEST_F(Readme, quotesTheProgramsOwnTexts) {
  FlashContents locked;
  locked.outcome = ReadOutcome::Locked;
  locked.lockBits = 0xFC;  // LB1 and LB2 programmed
  FlashResult lost;
  lost.outcome = FlashOutcome::LostContact;
  lost.signature = {0x00, 0x00, 0x00};
  lost.badAddress = 0x0080;
  lost.expected = 0xFF;
  lost.actual = 0x00;
  ComPort port;
  const IspJob job = JobOn(port);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"no echo to Programming Enable", NoAnswerText()},
      {"lost contact while writing", FlashFailureText(lost)},
      {"locked against reading", ReadFailureText(job, locked)},
      {"locked against fuse writes", LockedFusesText(0xFC)},
      {"the window's failed status", std::string("\"") + kFlashFailed + "\""},
      {"the window's done status", std::string("\"") + kFlashOk + "\""},
  };
  const std::string readme = ReadmeText();
  for (const Case& c : cases) {
    ASSERT_FALSE(c.text.empty()) << c.what;
    EXPECT_NE(readme.find(c.text), std::string::npos)
        << c.what << ": the README does not quote \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace korvane
