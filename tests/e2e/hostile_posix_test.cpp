// SPDX-License-Identifier: GPL-3.0-or-later
// The hostile cases only POSIX systems have: character devices and FIFOs
// for files, a state file behind a link, and a command stopped (Ctrl-Z)
// while it holds the chip.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "sim/chip_file.h"
#include "tests/e2e/hostile_fixture.h"

namespace korvane {
namespace {

using testing::CliRun;
using testing::ReadWhole;

TEST_F(Hostile, devicesAndFifosAreNoFilesToReadOrKeepAChipIn) {
  const std::string fifo = dir_ + "/pipe.hex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ExpectNoHexFiles({{"/dev/zero", "keine reguläre Datei"}, {fifo, "keine reguläre Datei"}});
  ExpectNoStateFiles({"/dev/zero", fifo});
}

TEST_F(Hostile, stateFileThroughALinkKeepsTheLinkAndWritesItsTarget) {
  const std::string target = dir_ + "/real.bin";
  std::filesystem::create_symlink(target, state_);
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(state_));
  sim::ChipState chip;
  std::string error;
  ASSERT_TRUE(sim::LoadChipFile(target, &chip, &error)) << error;
  const std::string bin = ReadWhole(Fixture("blink_2k.bin"));
  EXPECT_TRUE(std::equal(bin.begin(), bin.end(), chip.flash.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  // The same chip under its two names.
  EXPECT_EQ(Run({"read", dir_ + "/a.hex"}, {{"KORVANE_SIM_STATE", target}}).exitCode, 0);
  EXPECT_EQ(Run({"read", dir_ + "/b.hex"}).exitCode, 0);
  EXPECT_EQ(ReadWhole(dir_ + "/a.hex"), ReadWhole(dir_ + "/b.hex"));
}

TEST_F(Hostile, chipAnotherProcessHoldsIsWaitedForVisiblyAndThenGivenUp) {
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  StartInBackground({"flash", Fixture("code_8k.hex")}, {{"KORVANE_SIM_CLOCK", "real"}});
  // Stopped as by Ctrl-Z while it holds the chip.
  const std::string pid = std::to_string(background_->id());
  ASSERT_TRUE(Eventually([&] { return ReadWhole(state_ + ".lock").find(pid) != std::string::npos; }));
  ::kill(static_cast<pid_t>(background_->id()), SIGSTOP);

  const CliRun run = Run({"signature", "--wait", "0.5"});

  ExpectGaveUpWaitingFor(run, pid);
}

}  // namespace
}  // namespace korvane
