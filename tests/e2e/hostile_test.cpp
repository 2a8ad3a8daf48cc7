// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli against what a user or a broken system hands it: folders and
// huge files for files, state files it must not touch, a chip someone else
// holds, a process killed halfway, and a simulated chip that misbehaves.
// None of it may end in an abort, a hang, or a success that is not true.
// Devices, FIFOs and links, which each system has its own way, are in
// hostile_posix_test.cpp and hostile_win32_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "sim/chip_file.h"
#include "sim/file_lock.h"
#include "tests/e2e/hostile_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::ReadWhole;

TEST_F(Hostile, inputThatIsNoHexFileIsRefusedPromptlyBeforeThePort) {
  const std::string huge = dir_ + "/huge.hex";
  {
    std::ofstream out(huge, std::ios::binary);
    out << ':' << std::string(5 << 20, '0');
  }
  ExpectNoHexFiles({{dir_, "keine reguläre Datei"}, {huge, "zu groß"}});
}

TEST_F(Hostile, stateFileThatIsNoChipFileEndsInSeven) {
  const std::string folder = dir_ + "/folder.bin";
  fs::create_directories(folder);
  ExpectNoStateFiles({folder});
}

TEST_F(Hostile, readOnlyStateFileIsRespected) {
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(state_, kReadOnly, fs::perm_options::replace);
  const std::string before = ReadWhole(state_);

  const CliRun run = Run({"flash", Fixture("code_8k.hex")});

  EXPECT_EQ(run.exitCode, 7) << run.err;
  EXPECT_NE(run.err.find("schreibgeschützt"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWhole(state_), before);
  EXPECT_EQ(fs::status(state_).permissions() & fs::perms::all, kReadOnly);
}

TEST_F(Hostile, processKilledHalfwayLeavesWhatARealChipWouldHold) {
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  // In real time, so that there is a halfway to be killed at.
  StartInBackground({"flash", Fixture("code_8k.hex")}, {{"KORVANE_SIM_CLOCK", "real"}});
  const std::string bin = ReadWhole(Fixture("code_8k.bin"));
  ASSERT_EQ(bin.size(), 8192u);
  // Wait for the first page of the new image to be in the file.
  ASSERT_TRUE(Eventually([&] {
    sim::ChipState chip;
    return sim::LoadChipFile(state_, &chip).ok() &&
           std::equal(bin.begin(), bin.begin() + 64, chip.flash.begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
  }));
  background_->Kill();

  sim::ChipState chip;
  ASSERT_EQ(sim::LoadChipFile(state_, &chip).Text(), "");
  // Whole pages of the new image, then erased pages: nothing of the old one.
  int pages = 0;
  while (pages < 128 && std::equal(bin.begin() + pages * 64, bin.begin() + pages * 64 + 64,
                                   chip.flash.begin() + pages * 64,
                                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
    ++pages;
  EXPECT_GE(pages, 1);
  EXPECT_LT(pages, 128) << "the write was not killed halfway";
  EXPECT_TRUE(std::all_of(chip.flash.begin() + pages * 64, chip.flash.end(),
                          [](uint8_t b) { return b == 0xFF; }))
      << "after " << pages << " pages";
}

TEST_F(Hostile, chipHeldElsewhereIsWaitedForVisiblyAndThenTakenOrGivenUp) {
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  // This test program holds the chip, as the window or another command would.
  sim::FileLock holder;
  int64_t other = 0;
  std::string error;
  ASSERT_EQ(holder.TryAcquire(state_ + ".lock", &other, &error), sim::FileLock::Result::Taken)
      << error;
  const std::string pid = std::to_string(testing::ProcessId());

  const CliRun run = Run({"signature", "--wait", "0.5"});

  ExpectGaveUpWaitingFor(run, pid);
  holder.Release();
  EXPECT_EQ(Run({"signature", "--wait", "0"}).exitCode, 0);
  EXPECT_EQ(Run({"signature", "--wait", "soon"}).exitCode, 2);
}

TEST_F(Hostile, misspeltSimulatorSettingsAreUsageErrors) {
  struct Case { const char* variable; const char* value; const char* says; };
  for (const Case c : {Case{"KORVANE_SIM_FAULT", "unplugd", "erwartet unplugged, "},
                       Case{"KORVANE_SIM_CLOCK", "virtul", "erwartet virtual oder real"}}) {
    const CliRun run = Run({"signature"}, {{c.variable, c.value}});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(std::string(c.variable) + "=" + c.value + ": " + c.says),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(state_));
  }
}

TEST_F(Hostile, misbehavingChipNeverEndsInSuccess) {
  struct Case { const char* fault; int exitCode; const char* says; };
  const Case cases[] = {
      {"unplugged", 5, "antwortet nicht"},
      {"miso-low", 5, "antwortet nicht"},
      {"miso-high", 5, "antwortet nicht"},
      {"failing-erase", 6, "Löschen hat nicht gewirkt"},
      {"weak-byte", 6, "Adresse 0x0123 enthält 0xFF statt 0x"},
      {"pulled-mid-page", 5, "Der Chip antwortet nicht mehr (Signatur jetzt 00 00 00)"},
      {"stays-busy", 5, "Der Chip antwortet nicht mehr"},
  };
  for (const Case& c : cases) {
    // Old code beyond the new image, for the erase to clear.
    ASSERT_EQ(Run({"flash", Fixture("code_8k.hex")}).exitCode, 0);
    const CliRun run = Run({"flash", Fixture("blink_2k.hex")}, {{"KORVANE_SIM_FAULT", c.fault}});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.fault << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.fault << ": " << run.err;
    EXPECT_EQ(run.out.find("Geschrieben"), std::string::npos) << c.fault;
  }
}

}  // namespace
}  // namespace korvane
