// A shared simulated chip begun from the default file in a folder of the
// test's own; the chip is ended and the working folder restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "sim/chip_file.h"
#include "tests/sim/temp_folder.h"
#include "tests/support/environment.h"

namespace korvane::sim {

class DefaultChipFileShared : public ::testing::Test {
 protected:
  void TearDown() override {
    std::string ignored;
    EndSharedChip(&ignored);
    std::filesystem::current_path(started_);
  }
  TempFolder folder_;
  std::filesystem::path started_ = std::filesystem::current_path();
  testing::ScopedVariable file_{"KORVANE_SIM_STATE", std::nullopt};
};

}  // namespace korvane::sim
