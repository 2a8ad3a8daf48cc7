// A shared simulated chip begun from the default file in a folder of the
// test's own; the chip is ended and the working folder restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "parts/parts.h"
#include "sim/chip_file.h"
#include "sim/sim.h"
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
  // Each part keeps its own chip in the default folder: an ATmega8, an
  // ATmega328P, and the ATmega8 again find what they left there. `folder`
  // is the default files' folder with its separator.
  static void ExpectEachPartsChipBesideTheOthers(const std::string& folder) {
    struct Step {
      const Part* part;
      uint8_t finds, leaves;  // flash byte 0
    };
    for (const Step& step : {Step{&kAtmega8, 0xFF, 0x8F}, Step{&kAtmega328P, 0xFF, 0x32},
                             Step{&kAtmega8, 0x8F, 0x8F}}) {
      SCOPED_TRACE(step.part->name);
      Options options;
      options.part = step.part;
      Install(options);
      std::string error;
      ASSERT_TRUE(BeginSharedChip("", &error)) << error;
      EXPECT_EQ(Chip().part, step.part);
      EXPECT_EQ(Chip().flash[0], step.finds);
      Chip().flash[0] = step.leaves;
      ASSERT_TRUE(EndSharedChip(&error)) << error;
      Uninstall();
    }
    ChipState chip;
    std::string error;
    ASSERT_TRUE(LoadChipFile(folder + "sim-atmega328p.bin", &chip, &error)) << error;
    EXPECT_EQ(chip.part, &kAtmega328P);
    EXPECT_EQ(chip.flash[0], 0x32);
  }

  TempFolder folder_;
  std::filesystem::path started_ = std::filesystem::current_path();
  testing::ScopedVariable file_{"KORVANE_SIM_STATE", std::nullopt};
};

}  // namespace korvane::sim
