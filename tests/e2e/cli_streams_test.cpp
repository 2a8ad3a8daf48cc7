// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli started without some of its standard streams, as `<&-`, `>&-`
// or a service without handles starts it: no file of its own may stand in
// for them, and what needs stdout says it has none. And "-" for a HEX file
// to write: stdout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/chip_file.h"
#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/run_cli.h"

namespace korvane {
namespace {

using testing::CliRun;
using testing::ClosedStreams;
using testing::ReadWhole;

std::string Example(const std::string& name) { return std::string(KORVANE_EXAMPLES) + "/" + name; }

// The chip holds examples/hello.hex, which says hello at once and echoes
// what it receives (a build that runs no program echoes alone): a stdin taken
// from one of our files would come back on stdout.
class ClosedStreamsCli : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    const CliRun flash = Run({"flash", Example("hello.hex")});
    ASSERT_EQ(flash.exitCode, 0) << flash.err;
  }

  CliRun RunClosing(const std::vector<std::string>& args, ClosedStreams closed) {
    return testing::RunCliClosing(args,
                                  {{"KORVANE_SIM_STATE", state_},
                                   {"KORVANE_SIM_CLOCK", "virtual"},
                                   {"KORVANE_SIM_PART", std::string(part_->id)}},
                                  closed);
  }

  // The lock file as a released lock leaves it: empty, or a process id.
  std::string LockFile() const { return ReadWhole(state_ + ".lock"); }
};

bool Digits(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

TEST_F(ClosedStreamsCli, noStandardStreamBecomesTheChipsLockOrStateFile) {
  const ClosedStreams in{true, false, false}, out{false, true, false}, err{false, false, true};
  const ClosedStreams all{true, true, true};
  const std::string blink = Fixture("blink_2k.hex"), file = dir_ + "/read.hex";
  // What the terminal shows with an empty stdin, the same each time on the virtual clock.
  const CliRun empty = Run({"terminal", "--for", "1"});
  ASSERT_EQ(empty.exitCode, 0) << empty.err;
  struct Case {
    std::vector<std::string> args;
    ClosedStreams closed;
    int exitCode;
    const char* says;  // on stderr, when it is there
    bool writesChip;   // the state file changes as the command says
  };
  const Case cases[] = {
      // A closed stdin is an empty one: nothing is sent, only hello comes.
      {{"terminal", "--for", "1"}, in, 0, "", false},
      {{"terminal", "--for", "1"}, out, 7, "Standardausgabe geschlossen: terminal", false},
      {{"terminal", "--for", "1"}, all, 7, "", false},
      {{"read", "-"}, out, 7, "Standardausgabe geschlossen: read -", false},
      {{"eeprom", "read", "-"}, out, 7, "Standardausgabe geschlossen: eeprom read -", false},
      // Output to a file or a done line nobody reads are no reason to fail.
      {{"read", file}, all, 0, "", false},
      {{"signature"}, out, 0, "", false},
      {{"flash", blink}, err, 0, "", true},
      {{"flash", blink}, all, 0, "", true},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    what += std::string(c.closed.input ? "<&- " : "") + (c.closed.output ? ">&- " : "") +
            (c.closed.error ? "2>&- " : "");
    const std::string before = ReadWhole(state_);
    const CliRun run = RunClosing(c.args, c.closed);
    EXPECT_EQ(run.exitCode, c.exitCode) << what << run.err;
    if (!c.closed.error) {
      EXPECT_NE(run.err.find(c.says), std::string::npos) << what << run.err;
    }
    if (c.args[0] == "terminal" && !c.closed.output) {
      EXPECT_EQ(run.out, empty.out) << what;
    }
    EXPECT_TRUE(Digits(LockFile())) << what << LockFile();
    if (c.writesChip) {
      const std::string bin = ReadWhole(Fixture("blink_2k.bin"));
      const sim::ChipState chip = SavedChip();
      EXPECT_TRUE(std::equal(bin.begin(), bin.end(), chip.flash.begin(), [](char a, uint8_t b) {
        return static_cast<uint8_t>(a) == b;
      })) << what;
      ASSERT_EQ(Run({"flash", Example("hello.hex")}).exitCode, 0);
    } else {
      EXPECT_EQ(ReadWhole(state_), before) << what;
    }
  }
  // read's file is written as with every stream there.
  ASSERT_EQ(Run({"read", dir_ + "/again.hex"}).exitCode, 0);
  EXPECT_EQ(ReadWhole(file), ReadWhole(dir_ + "/again.hex"));
}

using DashCli = CliFixture;

TEST_F(DashCli, dashWritesTheHexToStdoutAndTheDoneLineToStderr) {
  SeedChip([](sim::ChipState& chip) {
    for (int i = 0; i < 40; ++i) chip.flash[0x100 + i] = static_cast<uint8_t>(i);
    chip.eeprom[3] = 0x5A;
  });
  struct Case {
    std::vector<std::string> toFile, toStdout;
    const char* done;
  };
  for (const Case& c : {Case{{"read", dir_ + "/f.hex"}, {"read", "-"}, "Gelesen: 296 Bytes"},
                        Case{{"eeprom", "read", dir_ + "/e.hex"},
                             {"eeprom", "read", "-"},
                             "Gelesen: 512 Bytes EEPROM"}}) {
    const CliRun file = Run(c.toFile), dash = Run(c.toStdout);
    ASSERT_EQ(file.exitCode, 0) << file.err;
    ASSERT_EQ(dash.exitCode, 0) << dash.err;
    EXPECT_EQ(dash.out, ReadWhole(c.toFile.back()));
    EXPECT_NE(dash.err.find(c.done), std::string::npos) << dash.err;
    EXPECT_FALSE(std::filesystem::exists("-"));
  }
}

}  // namespace
}  // namespace korvane
