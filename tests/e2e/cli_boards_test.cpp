// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli on several boards at once: each --port a simulated board of
// its own with its own state file, written in parallel, one result per port
// in the order given, and the exit status the worst of theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image/hex.h"
#include "sim/chip_file.h"
#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/run_cli.h"

namespace korvane {
namespace {

using testing::CliRun;
using testing::ReadWhole;

using Boards = CliFixture;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

sim::ChipState ChipIn(const std::string& path) {
  sim::ChipState chip;
  const Result loaded = sim::LoadChipFile(path, &chip);
  EXPECT_TRUE(loaded.ok()) << loaded.Text();
  return chip;
}

bool Holds(const sim::ChipState& chip, const FlashImage& image) {
  for (size_t address = 0; address <= image.HighestAddress(); ++address)
    if (chip.flash[address] != image.Data()[address]) return false;
  return true;
}

FlashImage ImageOf(const std::string& file) {
  const HexLoad load = HexLoadFile(file);
  EXPECT_TRUE(load.ok) << load.error;
  return load.ok ? *load.image : FlashImage{};
}

TEST_F(Boards, fourBoardsAreWrittenEachIntoItsOwnFileOneLineEachInTheOrderGiven) {
  const std::string blink = std::string(KORVANE_EXAMPLES) + "/blink.hex";
  // Given out of order, so that the order of the lines is the order given.
  const std::vector<std::string> ports = {"sim:c", "sim:a", "sim:d", "sim:b"};
  std::vector<std::string> args = {"flash", blink};
  for (const std::string& port : ports) args.insert(args.end(), {"--port", port});
  const CliRun run = Run(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), ports.size()) << run.out;
  const FlashImage image = ImageOf(blink);
  for (size_t i = 0; i < ports.size(); ++i) {
    EXPECT_TRUE(StartsWith(lines[i], ports[i] + ": Geschrieben und geprüft: 2 Seiten"))
        << lines[i];
    const std::string file = sim::ChipFileFor(state_, ports[i]);
    EXPECT_NE(file, state_);
    EXPECT_TRUE(Holds(ChipIn(file), image)) << file;
  }
  // No progress lines from threads running side by side, and the board of
  // plain "sim" was not touched.
  EXPECT_EQ(run.err.find("Schreiben:"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(state_));

  // Each board is the one its file holds from then on: one erased again
  // does not change the others.
  const std::string empty = WriteFile("one.hex", ":0100000000FF\n:00000001FF\n");
  ASSERT_EQ(Run({"flash", empty, "--port", "sim:a"}).exitCode, 0);
  EXPECT_FALSE(Holds(ChipIn(sim::ChipFileFor(state_, "sim:a")), image));
  EXPECT_TRUE(Holds(ChipIn(sim::ChipFileFor(state_, "sim:b")), image));
}

TEST_F(Boards, everyCommandThatWritesOrShowsOneChipTakesSeveralPorts) {
  struct Case {
    std::vector<std::string> args;
    const char* firstLine;  // what each board's first line starts with, after its name
  };
  const std::string eeprom = WriteFile("e.hex", ":0400000001020304F2\n:00000001FF\n");
  const Case cases[] = {
      {{"signature"}, "Signatur:     1E 93 07 (ATmega8)"},
      {{"fuses", "internal8"}, "Fuses geschrieben und geprüft: high DF, low A4"},
      {{"fuses", "write", "--low", "E4"}, "Fuses geschrieben und geprüft: low E4"},
      {{"eeprom", "write", eeprom}, "EEPROM geschrieben und geprüft: 4 Bytes geschrieben"},
      {{"lock", "read"}, "Lock-Bits:    FF"},
      {{"lock", "write", "FE"}, "Lock-Bits geschrieben und geprüft"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--port", "sim:x", "--port", "sim:y"});
    const CliRun run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << c.args[0] << ": " << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    const auto x = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return StartsWith(l, "sim:x: "); });
    const auto y = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return StartsWith(l, "sim:y: "); });
    ASSERT_NE(x, lines.end()) << run.out;
    ASSERT_NE(y, lines.end()) << run.out;
    EXPECT_LT(x, y) << run.out;
    EXPECT_TRUE(StartsWith(*x, std::string("sim:x: ") + c.firstLine)) << *x;
    EXPECT_TRUE(StartsWith(*y, std::string("sim:y: ") + c.firstLine)) << *y;
    // Every line names the port it comes from.
    for (const std::string& line : lines)
      EXPECT_TRUE(StartsWith(line, "sim:x: ") || StartsWith(line, "sim:y: ")) << line;
  }
  EXPECT_EQ(ChipIn(sim::ChipFileFor(state_, "sim:y")).eeprom[3], 0x04);
  EXPECT_EQ(ChipIn(sim::ChipFileFor(state_, "sim:x")).lockBits, 0xFE);
}

TEST_F(Boards, eachPortSaysItsOwnFailureAndTheExitStatusIsTheWorst) {
  const std::string blink = std::string(KORVANE_EXAMPLES) + "/blink.hex";
  const std::string missing = dir_ + "/no-such-port";
  const CliRun run =
      Run({"flash", blink, "--port", "sim:a", "--port", missing, "--port", "sim:b"});
  EXPECT_EQ(run.exitCode, 4) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_TRUE(StartsWith(lines[0], "sim:a: Geschrieben und geprüft")) << run.out;
  EXPECT_TRUE(StartsWith(lines[1], "sim:b: Geschrieben und geprüft")) << run.out;
  EXPECT_NE(run.err.find("korvane-cli: " + missing + ": Port " + missing + " lässt sich nicht"),
            std::string::npos)
      << run.err;

  // A board whose chip does not answer gives 5; with one whose port does
  // not open (4) the higher one is the result.
  const CliRun unplugged = Run({"signature", "--port", "sim:a", "--port", "sim:b"},
                               {{"KORVANE_SIM_FAULT", "unplugged"}});
  EXPECT_EQ(unplugged.exitCode, 5) << unplugged.err;
  EXPECT_NE(unplugged.err.find("korvane-cli: sim:a: Der Chip antwortet nicht"), std::string::npos)
      << unplugged.err;
  EXPECT_NE(unplugged.err.find("korvane-cli: sim:b: Der Chip antwortet nicht"), std::string::npos)
      << unplugged.err;
}

TEST_F(Boards, verifyAndEraseTellEachBoardsOwnResult) {
  const std::string blink = std::string(KORVANE_EXAMPLES) + "/blink.hex";
  const std::vector<std::string> ports = {"--port", "sim:a", "--port", "sim:b", "--port", "sim:c"};
  const auto on = [&](std::vector<std::string> args) {
    args.insert(args.end(), ports.begin(), ports.end());
    return Run(args);
  };
  ASSERT_EQ(on({"flash", blink}).exitCode, 0);
  // Board b is erased on its own: only its verify differs.
  ASSERT_EQ(Run({"erase", "--port", "sim:b"}).exitCode, 0);

  const CliRun verify = on({"verify", blink});
  EXPECT_EQ(verify.exitCode, 6) << verify.err;
  const std::vector<std::string> lines = Lines(verify.out);
  ASSERT_EQ(lines.size(), 2u) << verify.out;
  EXPECT_TRUE(StartsWith(lines[0], "sim:a: Geprüft: Flash stimmt mit " + blink)) << lines[0];
  EXPECT_TRUE(StartsWith(lines[1], "sim:c: Geprüft: Flash stimmt mit " + blink)) << lines[1];
  EXPECT_NE(verify.err.find("korvane-cli: sim:b: Prüfung fehlgeschlagen: Adresse 0x0000 enthält "
                            "0xFF statt"),
            std::string::npos)
      << verify.err;

  const CliRun erase = on({"erase"});
  ASSERT_EQ(erase.exitCode, 0) << erase.err;
  for (const char* board : {"sim:a", "sim:b", "sim:c"}) {
    EXPECT_NE(erase.out.find(std::string(board) + ": Gelöscht und geprüft: "), std::string::npos)
        << erase.out;
    EXPECT_FALSE(Holds(ChipIn(sim::ChipFileFor(state_, board)), ImageOf(blink))) << board;
  }
}

TEST_F(Boards, portsThatCannotGoTogetherAreWrongCallsBeforeAnyChipIsTouched) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* says;
  };
  const std::string mapped = dir_ + "/tty-of-com3";
  std::vector<std::string> nine = {"signature"};
  for (int i = 0; i < 9; ++i) nine.insert(nine.end(), {"--port", "sim:b" + std::to_string(i)});
  const Case cases[] = {
      {{"read", "out.hex", "--port", "sim:a", "--port", "sim:b"}, {}, "read nimmt nur einen --port"},
      {{"eeprom", "read", "out.hex", "--port", "sim:a", "--port", "sim:b"},
       {},
       "eeprom read nimmt nur einen --port"},
      {{"terminal", "--port", "sim:a", "--port", "sim:b"}, {}, "terminal nimmt nur einen --port"},
      {nine, {}, "höchstens 8 Ports auf einmal"},
      {{"signature", "--port", "COM3", "--port", mapped},
       {{"KORVANE_COM3", mapped}},
       "--port COM3 und --port " /* and the path */},
      {{"signature", "--port", "sim", "--port", "ftdi"},
       {{"KORVANE_FTDI_MODEL", "1"}},
       "--port sim und --port ftdi erreichen denselben Chip"},
      {{"signature", "--port", "sim:a", "--port", "sim:a/b"}, {}, "\"sim:a/b\" nennt keinen"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args, c.env);
    EXPECT_EQ(run.exitCode, 2) << c.says << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    for (const char* board : {"sim:a", "sim:b"})
      EXPECT_FALSE(std::filesystem::exists(sim::ChipFileFor(state_, board))) << c.says;
  }
}

}  // namespace
}  // namespace korvane
