// SPDX-License-Identifier: GPL-3.0-or-later
// The hostile cases only POSIX systems have: character devices and FIFOs
// for files, a state file behind a link, and a command stopped (Ctrl-Z)
// while it holds the chip.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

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
  ASSERT_EQ(sim::LoadChipFile(target, &chip).Text(), "");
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
  const auto holder = static_cast<pid_t>(background_->id());
  ASSERT_EQ(::kill(holder, SIGSTOP), 0);
  // The stop takes effect after kill() returns: wait until it has, leaving
  // the holder to TearDown however it ended.
  siginfo_t seen{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(holder), &seen, WSTOPPED | WEXITED | WNOWAIT), 0);
  ASSERT_EQ(seen.si_code, CLD_STOPPED)
      << "the holder ended by itself before it was stopped (status " << seen.si_status << ")";

  const CliRun run = Run({"signature", "--wait", "0.5"});

  ExpectGaveUpWaitingFor(run, pid);
  // Nothing took the chip from the holder meanwhile: it is still there,
  // still stopped, and still named in the lock.
  seen = {};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(holder), &seen, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(seen.si_pid, 0) << "the holder ended while stopped (status " << seen.si_status << ")";
  EXPECT_NE(ReadWhole(state_ + ".lock").find(pid), std::string::npos);
}

}  // namespace
}  // namespace korvane
