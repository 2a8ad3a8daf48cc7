// korvane-cli against what a user or a broken system hands it: devices and
// FIFOs for files, state files it must not touch, a chip another process
// holds, a process killed halfway, and a simulated chip that misbehaves.
// None of it may end in an abort, a hang, or a success that is not true.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sim/chip_file.h"
#include "tests/e2e/run_cli.h"

namespace korvane {
namespace {

using testing::CliRun;
using testing::ReadWhole;

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "korvane-hostile-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    state_ = dir_ + "/chip.bin";
  }
  void TearDown() override {
    if (background_ > 0) {
      ::kill(background_, SIGKILL);
      ::waitpid(background_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }

  std::map<std::string, std::string> Env(std::map<std::string, std::string> env = {}) {
    env.emplace("KORVANE_SIM_STATE", state_);
    env.emplace("KORVANE_SIM_CLOCK", "virtual");
    return env;
  }
  CliRun Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    return testing::RunCli(args, Env(std::move(env)));
  }

  // Starts korvane-cli and leaves it running; TearDown ends it.
  void StartInBackground(const std::vector<std::string>& args,
                         std::map<std::string, std::string> env) {
    background_ = testing::SpawnCli(args, Env(std::move(env)), "/dev/null", "/dev/null");
    ASSERT_NE(background_, 0);
  }

  // Waits up to 10 s for `condition`; false when it never held.
  static bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static std::string Fixture(const std::string& name) {
    return std::string(KORVANE_FIXTURES) + "/" + name;
  }

  std::string dir_, state_;
  pid_t background_ = 0;
};

TEST_F(Hostile, inputThatIsNoHexFileIsRefusedPromptlyBeforeThePort) {
  const std::string fifo = dir_ + "/pipe.hex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string huge = dir_ + "/huge.hex";
  std::ofstream(huge).put(':');
  std::filesystem::resize_file(huge, 5 << 20);  // sparse: takes no room on the disk
  struct Case { std::string file; const char* says; };
  for (const Case& c : {Case{"/dev/zero", "keine reguläre Datei"},
                        Case{fifo, "keine reguläre Datei"}, Case{dir_, "keine reguläre Datei"},
                        Case{huge, "zu groß"}}) {
    const CliRun run = Run({"flash", c.file});
    EXPECT_EQ(run.exitCode, 3) << c.file << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_LT(run.seconds, 2.0) << c.file;
    EXPECT_FALSE(std::filesystem::exists(state_)) << "the port was opened for " << c.file;
  }
}

TEST_F(Hostile, stateFileThatIsNoChipFileEndsInSeven) {
  const std::string fifo = dir_ + "/pipe.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string folder = dir_ + "/folder.bin";
  std::filesystem::create_directories(folder);
  for (const std::string& state : {std::string("/dev/zero"), fifo, folder}) {
    const CliRun run = Run({"signature", "--sim-state", state});
    EXPECT_EQ(run.exitCode, 7) << state << ": " << run.err;
    EXPECT_NE(run.err.find("Zustandsdatei des simulierten Chips nicht nutzbar"), std::string::npos)
        << run.err;
    EXPECT_LT(run.seconds, 2.0) << state;
  }
}

TEST_F(Hostile, readOnlyStateFileIsRespected) {
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  ASSERT_EQ(::chmod(state_.c_str(), 0444), 0);
  const std::string before = ReadWhole(state_);

  const CliRun run = Run({"flash", Fixture("code_8k.hex")});

  EXPECT_EQ(run.exitCode, 7) << run.err;
  EXPECT_NE(run.err.find("schreibgeschützt"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWhole(state_), before);
  struct stat st{};
  ASSERT_EQ(::stat(state_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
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

TEST_F(Hostile, processKilledHalfwayLeavesWhatARealChipWouldHold) {
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  // In real time, so that there is a halfway to be killed at.
  StartInBackground({"flash", Fixture("code_8k.hex")}, {{"KORVANE_SIM_CLOCK", "real"}});
  const std::string bin = ReadWhole(Fixture("code_8k.bin"));
  ASSERT_EQ(bin.size(), 8192u);
  // Wait for the first page of the new image to be in the file.
  ASSERT_TRUE(Eventually([&] {
    sim::ChipState chip;
    std::string error;
    return sim::LoadChipFile(state_, &chip, &error) &&
           std::equal(bin.begin(), bin.begin() + 64, chip.flash.begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
  }));
  ::kill(background_, SIGKILL);
  ::waitpid(background_, nullptr, 0);
  background_ = 0;

  sim::ChipState chip;
  std::string error;
  ASSERT_TRUE(sim::LoadChipFile(state_, &chip, &error)) << error;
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

TEST_F(Hostile, chipAnotherProcessHoldsIsWaitedForVisiblyAndThenGivenUp) {
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  StartInBackground({"flash", Fixture("code_8k.hex")}, {{"KORVANE_SIM_CLOCK", "real"}});
  // Stopped as by Ctrl-Z while it holds the chip.
  const std::string pid = std::to_string(background_);
  ASSERT_TRUE(Eventually([&] { return ReadWhole(state_ + ".lock").find(pid) != std::string::npos; }));
  ::kill(background_, SIGSTOP);

  const CliRun run = Run({"signature", "--wait", "0.5"});

  EXPECT_EQ(run.exitCode, 7) << run.err;
  EXPECT_NE(run.err.find("Der simulierte Chip wird von Prozess " + pid +
                         " benutzt; warte bis zu 0,5 s"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("von Prozess " + pid + " belegt, nach 0,5 s aufgegeben"),
            std::string::npos)
      << run.err;
  EXPECT_GE(run.seconds, 0.5);
  EXPECT_LT(run.seconds, 3.0);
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
    EXPECT_FALSE(std::filesystem::exists(state_));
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
