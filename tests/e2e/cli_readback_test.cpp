// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli on a chip that takes every write but keeps it otherwise than
// sent: only the read-back after the write can tell, and the exit status and
// the words must say so, never "geschrieben und geprüft".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/run_cli.h"
#include "tests/support/hex_text.h"

namespace korvane {
namespace {

using testing::CliRun;

using CliReadBack = CliFixture;

TEST_F(CliReadBack, writesTheChipDidNotKeepEndInExitSixWithWhatItHolds) {
  const std::string eeprom = WriteFile(
      "data.eep", testing::Lines({testing::Data(0x0F, {0x01, 0x5A, 0x02}), testing::kEnd}));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* fault;  // "": the chip's own rule
    const char* says;
    std::function<bool(const sim::ChipState&)> untouched;
  };
  const Case cases[] = {
      {"SPIEN cannot be unprogrammed over this interface",
       {"fuses", "write", "--high", "F9", "--force"},
       "",
       "Fuses nicht übernommen: gelesen low E1, high D9, erwartet low E1, high F9",
       [](const sim::ChipState& chip) { return chip.fuseHigh == 0xD9; }},
      {"a high fuse byte that lands otherwise",
       {"fuses", "write", "--high", "D1"},
       "flipped-fuse-bit",
       "Fuses nicht übernommen: gelesen low E1, high D9, erwartet low E1, high D1",
       [](const sim::ChipState& chip) { return chip.fuseHigh == 0xD9; }},
      {"the same through a preset",
       {"fuses", "internal8"},
       "flipped-fuse-bit",
       "Fuses nicht übernommen: gelesen high D7, low A4, erwartet high DF, low A4",
       [](const sim::ChipState& chip) { return chip.fuseHigh == 0xD7; }},
      {"an EEPROM byte that keeps its value",
       {"eeprom", "write", eeprom},
       "weak-eeprom-byte",
       "Prüfung fehlgeschlagen: EEPROM-Adresse 0x0010 enthält 0xFF statt 0x5A",
       [](const sim::ChipState& chip) { return chip.eeprom[0x10] == 0xFF; }},
      {"lock bits that stay as they were",
       {"lock", "write", "FC"},
       "failing-lock",
       "Lock-Bits nicht übernommen: gelesen FF, erwartet FC",
       [](const sim::ChipState& chip) { return chip.lockBits == 0xFF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeedChip([](sim::ChipState&) {});
    const CliRun run = Run(c.args, {{"KORVANE_SIM_FAULT", c.fault}});
    EXPECT_EQ(run.exitCode, 6) << run.err;
    EXPECT_NE(run.err.find("korvane-cli: " + std::string(c.says)), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(c.untouched(SavedChip()));
    if (*c.fault == '\0') continue;
    // The same command on a sound chip is done and checked.
    SeedChip([](sim::ChipState&) {});
    const CliRun sound = Run(c.args);
    EXPECT_EQ(sound.exitCode, 0) << sound.err;
    EXPECT_NE(sound.out.find("geschrieben und geprüft"), std::string::npos) << sound.out;
  }
}

}  // namespace
}  // namespace korvane
