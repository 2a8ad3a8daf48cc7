// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli through the real POSIX backend: the port is a pseudo-terminal
// (a real file descriptor, termios and all) and the control-line ioctls reach
// a simulated ATmega8 through a preloaded shim.
#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "sim/chip_file.h"
#include "tests/e2e/run_cli.h"

namespace korvane {
namespace {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
      slave_ = ::ptsname(master_);
  }
  ~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& slave() const { return slave_; }

 private:
  int master_ = -1;
  std::string slave_;
};

TEST(PosixLines, flashThroughAPseudoTerminalLandsAndVerifies) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.slave().empty());
  const std::string dir = ::testing::TempDir() + "korvane-pty-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string state = dir + "/chip.bin";
  // A factory chip on its 1 MHz clock: a pty's ioctls are so fast that the
  // link's own SCK holds are all that keep the pulses wide enough.
  sim::ChipState chip = sim::FactoryChip();
  ASSERT_EQ(sim::SaveChipFile(state, chip).Text(), "");

  const testing::CliRun run = testing::RunCli(
      {"flash", KORVANE_FIXTURES "/blink_2k.hex", "--port", pty.slave()},
      {{"LD_PRELOAD", KORVANE_LINE_SHIM},
       {"KORVANE_SHIM_DEVICE", pty.slave()},
       {"KORVANE_SIM_STATE", state},
       {"ASAN_OPTIONS", "verify_asan_link_order=0"}});

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("simulierter"), std::string::npos);  // the POSIX path, not the sim port
  // A real port's result is not called a simulated chip's.
  EXPECT_EQ(run.out.rfind("Geschrieben und geprüft: 32 Seiten (2048 Bytes) in ", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find("simulierten"), std::string::npos) << run.out;
  ASSERT_EQ(sim::LoadChipFile(state, &chip).Text(), "");
  const std::string bin = testing::ReadWhole(KORVANE_FIXTURES "/blink_2k.bin");
  ASSERT_EQ(bin.size(), 2048u);
  EXPECT_TRUE(std::equal(bin.begin(), bin.end(), chip.flash.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  const std::string violations = testing::ReadWhole(state + ".violations");
  EXPECT_EQ(violations.substr(0, 2), "0\n") << violations;
  std::filesystem::remove_all(dir);
}

TEST(PosixLines, aSilentChipNamesThePortAsGivenAndTheDeviceItStandsFor) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.slave().empty());
  const std::string dir = ::testing::TempDir() + "korvane-pty-silent-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string state = dir + "/chip.bin";
  // RSTDISBL programmed: RESET is a port pin, the chip never echoes.
  sim::ChipState chip = sim::FactoryChip();
  chip.fuseHigh = 0x59;
  ASSERT_EQ(sim::SaveChipFile(state, chip).Text(), "");
  const std::map<std::string, std::string> env = {{"LD_PRELOAD", KORVANE_LINE_SHIM},
                                                  {"KORVANE_SHIM_DEVICE", pty.slave()},
                                                  {"KORVANE_SIM_STATE", state},
                                                  {"KORVANE_COM3", pty.slave()},
                                                  {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  struct Case {
    const char* port;
    std::string tried;
  };
  for (const Case& c : {Case{"COM3", " (Port COM3 = " + pty.slave() + ")"},
                        Case{pty.slave().c_str(), " (Port " + pty.slave() + ")"}}) {
    const testing::CliRun run = testing::RunCli({"signature", "--port", c.port}, env);
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_NE(run.err.find("Stromversorgung des Zielsystems und Port prüfen" + c.tried + "\n"),
              std::string::npos)
        << run.err;
  }
  std::filesystem::remove_all(dir);
}

TEST(PosixLines, portAnotherProgramHoldsIsRefusedInOurWords) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.slave().empty());
  // Another program has the port: it holds the lock every opener takes.
  const int other = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

  const testing::CliRun run = testing::RunCli({"signature", "--port", pty.slave()}, {});

  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_NE(run.err.find("lässt sich nicht öffnen: belegt, ein anderes Programm nutzt es (" +
                         std::string(std::strerror(EWOULDBLOCK)) + ")"),
            std::string::npos)
      << run.err;
  ::close(other);
}

}  // namespace
}  // namespace korvane
