// SPDX-License-Identifier: GPL-3.0-or-later
// Programming the lock bits: only ever from 1 to 0, checked by reading back.
#include "isp/lock_writer.h"

#include <gtest/gtest.h>

#include "isp/messages.h"
#include "sim/sim.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

class LockWriter : public testing::SimTarget {
 protected:
  static std::vector<std::array<uint8_t, 4>> LockWrites() {
    std::vector<std::array<uint8_t, 4>> out;
    for (const auto& i : Instructions())
      if (i[0] == 0xAC && (i[1] & 0xE0) == 0xE0) out.push_back(i);
    return out;
  }
};

TEST_F(LockWriter, programsBitsAndRefusesToUnprogramOne) {
  struct Case {
    const char* what;
    const Part* part;
    uint8_t before, value;
    LockOutcome outcome;
    int sent;       // the value in Write Lock bits, -1 for none
    uint8_t after;  // the bits the part has, in the chip afterwards
  };
  const Case cases[] = {
      {"LB1", &kAtmega8, 0xFF, 0xFE, LockOutcome::Written, 0xFE, 0x3E},
      // The ATmega8 has no bits 7 and 6: a value without them is the same.
      {"LB1 and LB2, top bits left 0", &kAtmega8, 0xFF, 0x3C, LockOutcome::Written, 0xFC, 0x3C},
      {"what is already programmed again", &kAtmega8, 0xFE, 0xFE, LockOutcome::Written, 0xFE, 0x3E},
      {"one more on top", &kAtmega8, 0xFE, 0xFC, LockOutcome::Written, 0xFC, 0x3C},
      {"LB2 back to 1", &kAtmega8, 0xFC, 0xFE, LockOutcome::WouldUnprogram, -1, 0x3C},
      {"boot lock bits back to 1", &kAtmega8, 0xCF, 0xFF, LockOutcome::WouldUnprogram, -1, 0x0F},
      {"x8 part, polled", &kAtmega328P, 0xFF, 0xFC, LockOutcome::Written, 0xFC, 0x3C},
      // Only LB2 and LB1 exist here; BLB values are bits it lacks.
      {"4 KB part", &kAtmega48, 0xFF, 0xC0, LockOutcome::Written, 0xFC, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartPart(*c.part);
    sim::Chip().lockBits = c.before;

    const LockWriteResult result = WriteLockBits(job, c.value);

    EXPECT_EQ(result.outcome, c.outcome) << LockFailureText(result);
    EXPECT_EQ(result.chip.part, c.part);
    EXPECT_EQ(result.before & 0x3F, c.before & 0x3F);
    if (c.sent < 0) {
      EXPECT_TRUE(LockWrites().empty());
    } else {
      EXPECT_EQ(
          LockWrites(),
          (std::vector<std::array<uint8_t, 4>>{{0xAC, 0xE0, 0x00, static_cast<uint8_t>(c.sent)}}));
    }
    const uint8_t bits = c.part->lock.bits[2].empty() ? 0x03 : 0x3F;
    EXPECT_EQ(sim::Chip().lockBits & bits, c.after & bits);
    EXPECT_EQ(result.read & bits, c.after & bits);
    EXPECT_EQ(LockFailureText(result).empty(), c.outcome == LockOutcome::Written);
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
  }
}

TEST_F(LockWriter, bitsThatDoNotTakeAreFoundByTheReadBack) {
  struct Case {
    const Part* part;
    uint8_t before, value;
    const char* text;
  };
  const Case cases[] = {
      {&kAtmega8, 0xFF, 0xFC, "Lock-Bits nicht übernommen: gelesen FF, erwartet FC"},
      {&kAtmega8, 0xFE, 0xFC, "Lock-Bits nicht übernommen: gelesen FE, erwartet FC"},
      {&kAtmega48, 0xFF, 0xFE, "Lock-Bits nicht übernommen: gelesen FF, erwartet FE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part->name) + " " + std::to_string(c.value));
    sim::Options options;
    options.part = c.part;
    options.signature = c.part->signature;
    options.fault = sim::Fault::FailingLockWrites;
    Start(options);
    sim::Chip().lockBits = c.before;

    const LockWriteResult result = WriteLockBits(job, c.value);

    EXPECT_EQ(result.outcome, LockOutcome::NotTaken);
    EXPECT_EQ(LockWrites().size(), 1u);
    EXPECT_EQ(sim::Chip().lockBits, c.before);
    EXPECT_EQ(LockFailureText(result), c.text);
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
  }
}

TEST_F(LockWriter, saysWhichProgrammedBitTheValueWouldClear) {
  sim::Chip().lockBits = 0xFC;
  const LockWriteResult result = WriteLockBits(job, 0xFE);
  EXPECT_EQ(LockFailureText(result),
            "Lock-Bits FE würden LB2 zurücksetzen, das jetzt programmiert ist (gelesen FC); das "
            "kann nur das Löschen beim Flashen. Lock-Bits nicht geschrieben");
}

TEST_F(LockWriter, anotherChipOrNoneGetsNoWrite) {
  for (const auto& signature : testing::kForeignSignatures) {
    StartWithSignature(signature);
    const LockWriteResult result = WriteLockBits(job, 0xFC);
    EXPECT_EQ(result.outcome, LockOutcome::WrongChip);
    EXPECT_TRUE(LockWrites().empty());
    EXPECT_NE(LockFailureText(result).find("Lock-Bits nicht geschrieben"), std::string::npos);
  }
  Start(sim::Options{});
  job.expectedPart = &kAtmega16;
  EXPECT_EQ(WriteLockBits(job, 0xFC).outcome, LockOutcome::WrongChip);
  EXPECT_TRUE(LockWrites().empty());
  job.expectedPart = nullptr;
  sim::SetFault(sim::Fault::NoSupply);
  const LockWriteResult none = WriteLockBits(job, 0xFC);
  EXPECT_EQ(none.outcome, LockOutcome::NoAnswer);
  EXPECT_EQ(LockFailureText(none), NoAnswerText());
  EXPECT_EQ(sim::Chip().lockBits, 0xFF);
}

}  // namespace
}  // namespace korvane
