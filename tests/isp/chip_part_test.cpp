// SPDX-License-Identifier: GPL-3.0-or-later
// Which part a signature names, with and without a part asked for, and the
// words a job stops with when it is not the chip to program.
#include "isp/chip_part.h"

#include <gtest/gtest.h>

#include "isp/programming_mode.h"
#include "sim/sim.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

class ChipPartTest : public testing::SimTarget {};

TEST_F(ChipPartTest, theSignatureNamesThePartUnlessAnotherWasAskedFor) {
  struct Case {
    const Part* expected;
    Signature signature;
    PartCheck check;
    const Part* part;
    const char* text;
  };
  const Case cases[] = {
      {nullptr, {0x1E, 0x93, 0x07}, PartCheck::Known, &kAtmega8, ""},
      {&kAtmega8, {0x1E, 0x93, 0x07}, PartCheck::Known, &kAtmega8, ""},
      {nullptr, {0x1E, 0x95, 0x0F}, PartCheck::Known, &kAtmega328P, ""},
      // A P and its PA part read alike: the P part unless the PA was named,
      // whose own row (its waits) then counts.
      {nullptr, {0x1E, 0x93, 0x0F}, PartCheck::Known, &kAtmega88P, ""},
      {&kAtmega88PA, {0x1E, 0x93, 0x0F}, PartCheck::Known, &kAtmega88PA, ""},
      {&kAtmega8,
       {0x1E, 0x95, 0x0F},
       PartCheck::NotExpected,
       &kAtmega328P,
       "Signatur 1E 95 0F: ein ATmega328P, verlangt war ein ATmega8; nichts"},
      // Only the third byte tells these apart.
      {&kAtmega328,
       {0x1E, 0x95, 0x0F},
       PartCheck::NotExpected,
       &kAtmega328P,
       "Signatur 1E 95 0F: ein ATmega328P, verlangt war ein ATmega328; nichts"},
      {&kAtmega16,
       {0x1E, 0x94, 0x06},
       PartCheck::NotExpected,
       &kAtmega168,
       "Signatur 1E 94 06: ein ATmega168, verlangt war ein ATmega16; nichts"},
      {nullptr,
       {0x00, 0x00, 0x00},
       PartCheck::Unknown,
       nullptr,
       "Signatur 00 00 00: kein bekannter Chip (prüfen: Adapter, Versorgung, Port); nichts"},
      {&kAtmega8,
       {0xFF, 0xFF, 0xFF},
       PartCheck::Unknown,
       nullptr,
       "Signatur FF FF FF: kein bekannter Chip (prüfen: Adapter, Versorgung, Port); nichts"},
      {nullptr,
       {0x1E, 0x93, 0x08},
       PartCheck::Unknown,
       nullptr,
       "Signatur 1E 93 08: kein bekannter Chip (prüfen: Adapter, Versorgung, Port); nichts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.signature));
    StartWithSignature(c.signature);
    job.expectedPart = c.expected;
    ASSERT_TRUE(EnterProgramming(job));
    sim::ClearEvents();

    const ChipPart chip = IdentifyChip(job);

    EXPECT_EQ(chip.check, c.check);
    EXPECT_EQ(chip.signature, c.signature);
    EXPECT_EQ(chip.part, c.part);
    EXPECT_EQ(chip.expected, c.check == PartCheck::NotExpected ? c.expected : nullptr);
    EXPECT_EQ(ChipPartText(chip, "nichts"), c.text);
    // The three Read Signature Byte instructions and nothing else.
    EXPECT_EQ(Instructions(),
              (std::vector<std::array<uint8_t, 4>>{
                  {0x30, 0x00, 0x00, 0x00}, {0x30, 0x00, 0x01, 0x00}, {0x30, 0x00, 0x02, 0x00}}));
    LeaveProgramming(job);
  }
}

TEST_F(ChipPartTest, theCurrentPartIsTheLatestOneFound) {
  const auto identify = [&](const Signature& signature) {
    StartWithSignature(signature);
    EXPECT_TRUE(EnterProgramming(job));
    IdentifyChip(job);
    LeaveProgramming(job);
  };
  identify({0x1E, 0x95, 0x0F});
  EXPECT_EQ(job.currentPart, &kAtmega328P);
  // A chip that is not the one to program leaves the latest one found.
  identify({0x00, 0x00, 0x00});
  EXPECT_EQ(job.currentPart, &kAtmega328P);
  job.expectedPart = &kAtmega8;
  identify({0x1E, 0x94, 0x03});
  EXPECT_EQ(job.currentPart, &kAtmega328P);
  identify({0x1E, 0x93, 0x07});
  EXPECT_EQ(job.currentPart, &kAtmega8);
  EXPECT_EQ(job.expectedPart, &kAtmega8);
}

}  // namespace
}  // namespace korvane
