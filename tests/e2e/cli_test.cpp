// korvane-cli end to end against the simulated chip, which keeps its state in
// a file between commands exactly as for a user.
#include <gtest/gtest.h>

#include <filesystem>

#include "image/hex.h"
#include "tests/e2e/run_cli.h"

namespace korvane {
namespace {

using testing::CliRun;
using testing::ReadWhole;

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "korvane-e2e-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    state_ = dir_ + "/chip.bin";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  CliRun Run(const std::vector<std::string>& args,
             std::map<std::string, std::string> env = {}) {
    env.emplace("KORVANE_SIM_STATE", state_);
    env.emplace("KORVANE_SIM_CLOCK", "virtual");
    return testing::RunCli(args, env);
  }

  static std::string Fixture(const std::string& name) {
    return std::string(KORVANE_FIXTURES) + "/" + name;
  }

  std::string dir_, state_;
};

TEST_F(Cli, flashThenReadGivesBackTheSameBytes) {
  const CliRun flash = Run({"flash", Fixture("toolchain_7k.hex")});
  ASSERT_EQ(flash.exitCode, 0) << flash.err;
  EXPECT_NE(flash.out.find("Geschrieben und geprüft: 110 Seiten"), std::string::npos) << flash.out;
  EXPECT_NE(flash.err.find("simulierter ATmega8"), std::string::npos);
  // Not a terminal: plain progress lines, a few per phase, ending at the last page.
  EXPECT_NE(flash.err.find("Schreiben: 110/110 Seiten\n"), std::string::npos) << flash.err;
  EXPECT_NE(flash.err.find("Prüfen: 110/110 Seiten\n"), std::string::npos) << flash.err;

  const std::string out = dir_ + "/back.hex";
  const CliRun read = Run({"read", out});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  const HexLoad back = HexLoadFile(out);
  ASSERT_TRUE(back.ok) << back.error;
  const std::string bin = ReadWhole(Fixture("toolchain_7k.bin"));
  EXPECT_EQ(HighestAddress() + 1u, bin.size());  // trailing erased bytes left out
  EXPECT_TRUE(std::equal(bin.begin(), bin.end(), FlashImage().begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

TEST_F(Cli, fastFlashLandsByteForByteWithoutTimingViolations) {
  // Real-time simulation, so the shortened waits meet the chip's clock.
  const CliRun flash = Run({"flash", "--fast", Fixture("blink_2k.hex")}, {{"KORVANE_SIM_CLOCK", "real"}});
  ASSERT_EQ(flash.exitCode, 0) << flash.err;
  EXPECT_EQ(flash.err.find("Warnung"), std::string::npos) << flash.err;
  const std::string out = dir_ + "/back.hex";
  ASSERT_EQ(Run({"read", out}).exitCode, 0);
  const HexLoad back = HexLoadFile(out);
  ASSERT_TRUE(back.ok) << back.error;
  const std::string bin = ReadWhole(Fixture("blink_2k.bin"));
  EXPECT_TRUE(std::equal(bin.begin(), bin.end(), FlashImage().begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  EXPECT_EQ(Run({"read", out, "--fast"}).exitCode, 2);  // --fast is for flash only
}

TEST_F(Cli, rejectedFilesExitWithTheirLineAndLeaveTheChipUntouched) {
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  const std::string before = ReadWhole(state_);
  struct Case { const char* file; const char* says; };
  for (const Case c : {Case{"bad_checksum.hex", "Zeile "}, Case{"bad_char.hex", "Zeile "},
                       Case{"short_line.hex", "Zeile "}, Case{"unknown_type.hex", "Zeile "},
                       Case{"outside_flash.hex", "Zeile "}, Case{"no_end.hex", "Endsatz"},
                       Case{"missing.hex", "lässt sich nicht öffnen"}}) {
    const CliRun run = Run({"flash", Fixture(c.file)});
    EXPECT_EQ(run.exitCode, 3) << c.file;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.file << ": " << run.err;
    EXPECT_EQ(ReadWhole(state_), before) << c.file;
  }
}

TEST_F(Cli, missingDeviceFailsFast) {
  const CliRun run = Run({"signature", "--port", dir_ + "/no-such-device"});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("lässt sich nicht öffnen"), std::string::npos) << run.err;
  EXPECT_LT(run.seconds, 2.0);
}

TEST_F(Cli, chipFaultsGiveTheirOwnExitAndWords) {
  struct Case {
    std::vector<std::string> args;
    const char* fault;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {{"flash", Fixture("blink_2k.hex")}, "unplugged", 5, "antwortet nicht"},
      {{"signature"}, "nosupply", 5, "antwortet nicht"},
      {{"fuses", "internal8"}, "unplugged", 5, "antwortet nicht"},
      {{"flash", Fixture("blink_2k.hex")}, "failing-writes", 6, "Adresse 0x0000"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args, {{"KORVANE_SIM_FAULT", c.fault}});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.fault << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.fault << ": " << run.err;
  }
}

TEST_F(Cli, fusePresetsLandAndSignatureShowsThem) {
  struct Case { const char* preset; const char* low; };
  for (const Case c : {Case{"internal8", "A4"}, Case{"crystal", "BF"}}) {
    const CliRun fuses = Run({"fuses", c.preset});
    ASSERT_EQ(fuses.exitCode, 0) << fuses.err;
    const CliRun sig = Run({"signature"});
    ASSERT_EQ(sig.exitCode, 0) << sig.err;
    EXPECT_NE(sig.out.find("Signatur:     1E 93 07 (ATmega8)"), std::string::npos) << sig.out;
    EXPECT_NE(sig.out.find(std::string("Fuse low:     ") + c.low), std::string::npos) << sig.out;
    EXPECT_NE(sig.out.find("Fuse high:    DF"), std::string::npos) << sig.out;
  }
}

TEST_F(Cli, otherChipIsNamedAsNoAtmega8) {
  const CliRun sig = Run({"signature"}, {{"KORVANE_SIM_FAULT", "other-signature"}});
  EXPECT_EQ(sig.exitCode, 0);
  EXPECT_NE(sig.out.find("(kein ATmega8)"), std::string::npos) << sig.out;
}

TEST_F(Cli, usageErrorsAndHelp) {
  const CliRun help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Exit-Status"), std::string::npos);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"dance"}, {"flash"}, {"fuses", "turbo"},
        {"signature", "extra"}, {"flash", "x.hex", "--bogus"}, {"signature", "--port", "LPT1"}}) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]) << ": " << run.err;
    EXPECT_FALSE(run.err.empty());
  }
  EXPECT_EQ(Run({"--version"}).exitCode, 0);
}

}  // namespace
}  // namespace korvane
