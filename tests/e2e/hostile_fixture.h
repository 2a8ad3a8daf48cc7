// SPDX-License-Identifier: GPL-3.0-or-later
// What the hostile tests share: korvane-cli on a simulated chip of its own
// folder, a second korvane-cli left running, and the two checks that files
// which are no files are refused in time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/run_cli.h"

namespace korvane {

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "korvane-hostile-" + std::to_string(testing::ProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    state_ = dir_ + "/chip.bin";
  }
  void TearDown() override {
    background_.reset();
    std::error_code ec;
    // A test may have left a file read-only, which Windows would not remove.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  std::map<std::string, std::string> Env(std::map<std::string, std::string> env = {}) {
    env.emplace("KORVANE_SIM_STATE", state_);
    env.emplace("KORVANE_SIM_CLOCK", "virtual");
    return env;
  }
  testing::CliRun Run(const std::vector<std::string>& args,
                      std::map<std::string, std::string> env = {}) {
    return testing::RunCli(args, Env(std::move(env)));
  }

  // Starts korvane-cli and leaves it running; TearDown ends it.
  void StartInBackground(const std::vector<std::string>& args,
                         std::map<std::string, std::string> env) {
    background_ = std::make_unique<testing::BackgroundCli>(args, Env(std::move(env)));
    ASSERT_TRUE(background_->started());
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

  // The run waited half a second for the chip process `pid` holds, said so,
  // and then gave up with exit 7.
  static void ExpectGaveUpWaitingFor(const testing::CliRun& run, const std::string& pid) {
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
  }

  static std::string Fixture(const std::string& name) {
    return std::string(KORVANE_FIXTURES) + "/" + name;
  }

  struct Refusal {
    std::string file;
    const char* says;
  };
  // Each is refused as a HEX file at once, before the port is opened.
  void ExpectNoHexFiles(const std::vector<Refusal>& refusals) {
    for (const Refusal& r : refusals) {
      const testing::CliRun run = Run({"flash", r.file});
      EXPECT_EQ(run.exitCode, 3) << r.file << ": " << run.err;
      EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
      EXPECT_LT(run.seconds, 2.0) << r.file;
      EXPECT_FALSE(std::filesystem::exists(state_)) << "the port was opened for " << r.file;
    }
  }
  // Each is refused as the simulated chip's state file, at once.
  void ExpectNoStateFiles(const std::vector<std::string>& states) {
    for (const std::string& state : states) {
      const testing::CliRun run = Run({"signature", "--sim-state", state});
      EXPECT_EQ(run.exitCode, 7) << state << ": " << run.err;
      EXPECT_NE(run.err.find("Zustandsdatei des simulierten Chips nicht nutzbar"),
                std::string::npos)
          << run.err;
      EXPECT_LT(run.seconds, 2.0) << state;
    }
  }

  std::string dir_, state_;
  std::unique_ptr<testing::BackgroundCli> background_;
};

}  // namespace korvane
