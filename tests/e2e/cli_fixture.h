// SPDX-License-Identifier: GPL-3.0-or-later
// What the korvane-cli tests share: a folder of their own with the simulated
// chip's state file in it, korvane-cli run on that chip's virtual clock, and
// ways to seed and examine the chip as earlier sessions would leave it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "parts/parts.h"
#include "sim/chip_file.h"
#include "sim/sim.h"
#include "tests/e2e/run_cli.h"

namespace korvane {

class CliFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests
    dir_ =
        ::testing::TempDir() + "korvane-e2e-" + std::to_string(testing::ProcessId()) + "-" + name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    state_ = dir_ + "/chip.bin";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The chip the simulation plays from now on (the ATmega8 until this is
  // called), in a state file of its own.
  void Simulate(const Part& part) {
    part_ = &part;
    state_ = dir_ + "/chip-" + std::string(part.id) + ".bin";
  }

  testing::CliRun Run(const std::vector<std::string>& args,
                      std::map<std::string, std::string> env = {}, const std::string& input = "") {
    env.emplace("KORVANE_SIM_STATE", state_);
    env.emplace("KORVANE_SIM_CLOCK", "virtual");
    env.emplace("KORVANE_SIM_PART", std::string(part_->id));
    return testing::RunCli(args, env, input);
  }

  static std::string Fixture(const std::string& name) {
    return std::string(KORVANE_FIXTURES) + "/" + name;
  }

  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Puts a chip into the state file, as an earlier session would have left it.
  void SeedChip(const std::function<void(sim::ChipState&)>& change) {
    sim::ChipState chip = sim::FactoryChip(*part_);
    change(chip);
    ASSERT_EQ(sim::SaveChipFile(state_, chip).Text(), "");
  }

  sim::ChipState SavedChip() {
    sim::ChipState chip;
    EXPECT_EQ(sim::LoadChipFile(state_, &chip).Text(), "");
    return chip;
  }

  const Part* part_ = &kAtmega8;
  std::string dir_, state_;
};

}  // namespace korvane
