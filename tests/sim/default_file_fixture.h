// SPDX-License-Identifier: GPL-3.0-or-later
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

// Each part has its own chip in the same folder, so that switching
// KORVANE_SIM_PART back and forth keeps both. `folder` is the default
// files' folder with its separator; with no part installed it is the ATmega8's.
inline void ExpectDefaultFileNamedAfterTheInstalledPart(const std::string& folder) {
  const testing::ScopedVariable file("KORVANE_SIM_STATE", std::nullopt);
  struct Case {
    const Part* part;
    const char* name;
  };
  const Case cases[] = {
      {&kAtmega8, "sim-atmega8.bin"},
      {&kAtmega328P, "sim-atmega328p.bin"},
      {&kAtmega48PA, "sim-atmega48pa.bin"},
      {&kAtmega16, "sim-atmega16.bin"},
  };
  for (const Case& c : cases) {
    Options options;
    options.part = c.part;
    Install(options);
    EXPECT_EQ(DefaultChipFile(), folder + c.name);
    Uninstall();
  }
  EXPECT_EQ(DefaultChipFile(), folder + "sim-atmega8.bin") << "none installed";
}

class DefaultChipFileShared : public ::testing::Test {
 protected:
  void TearDown() override {
    static_cast<void>(shared_.End());
    std::filesystem::current_path(started_);
  }
  // Each part keeps its own chip in the default folder: an ATmega8, an
  // ATmega328P, and the ATmega8 again find what they left there. `folder`
  // is the default files' folder with its separator.
  void ExpectEachPartsChipBesideTheOthers(const std::string& folder) {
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
      ASSERT_EQ(shared_.Begin("", "sim").Text(), "");
      EXPECT_EQ(Chip().part, step.part);
      EXPECT_EQ(Chip().flash[0], step.finds);
      Chip().flash[0] = step.leaves;
      ASSERT_EQ(shared_.End().Text(), "");
      Uninstall();
    }
    ChipState chip;
    ASSERT_EQ(LoadChipFile(folder + "sim-atmega328p.bin", &chip).Text(), "");
    EXPECT_EQ(chip.part, &kAtmega328P);
    EXPECT_EQ(chip.flash[0], 0x32);
  }

  TempFolder folder_;
  SharedChip shared_;
  std::filesystem::path started_ = std::filesystem::current_path();
  testing::ScopedVariable file_{"KORVANE_SIM_STATE", std::nullopt};
};

}  // namespace korvane::sim
