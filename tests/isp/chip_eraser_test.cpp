// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/chip_eraser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sim/sim.h"
#include "tests/support/hex_text.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

using testing::Pattern;

// Fills a simulated chip, runs one erase job on it, then checks the result the job returns against
// the memory, lock bits and instruction log the simulator still holds. A chip has to be started
// before it is filled, and filled before EraseChip runs, because filling writes straight into the
// simulator's current chip state. The other tests make the erase fail, either by a simulated fault
// or by a signature no part has, and check the outcome and the German text built from it.
class Erase : public testing::SimTarget {
 protected:
  // A chip as a long session leaves it: flash and EEPROM full, both lock
  // bits programmed, EESAVE as asked.
  static void FillChip(const Part& part, bool eesave) {
    sim::ChipState& chip = sim::Chip();
    const std::vector<uint8_t> code = Pattern(part.flashBytes);
    std::copy(code.begin(), code.end(), chip.flash.begin());
    std::fill_n(chip.eeprom.begin(), part.eepromBytes, 0x42);
    chip.lockBits = 0xFC;
    // A programmed fuse bit reads 0, so EESAVE (bit 3) is cleared to switch it on: 0xD9 would
    // become 0xD1. With eesave false the high fuse stays as the start left it.
    if (eesave) chip.fuseHigh = static_cast<uint8_t>(chip.fuseHigh & ~0x08);
  }

  static int ChipErasesSent() {
    int count = 0;
    // Both bytes are needed, since other instructions such as Programming Enable (AC 53) also
    // begin with 0xAC.
    for (const auto& i : Instructions()) count += i[0] == 0xAC && i[1] == 0x80;
    return count;
  }
};

TEST_F(Erase, clearsFlashAndLockBitsAndTellsWhetherEesaveKeptTheEeprom) {
  // The ATmega8 waits a fixed time; the ATmega328P is polled.
  for (const Part* part : {&kAtmega8, &kAtmega328P}) {
    for (const bool eesave : {false, true}) {
      SCOPED_TRACE(std::string(part->name) + (eesave ? ", EESAVE" : ""));
      StartPart(*part);
      FillChip(*part, eesave);

      const EraseResult result = EraseChip(job);

      EXPECT_EQ(result.outcome, EraseOutcome::Erased) << EraseFailureText(result);
      EXPECT_EQ(result.eepromKept, eesave);
      EXPECT_EQ(result.lockBits, 0xFF);
      const sim::ChipState& chip = sim::Chip();
      EXPECT_TRUE(std::all_of(chip.flash.begin(), chip.flash.begin() + part->flashBytes,
                              [](uint8_t b) { return b == 0xFF; }));
      EXPECT_EQ(chip.eeprom[0], eesave ? 0x42 : 0xFF);
      EXPECT_EQ(ChipErasesSent(), 1);
      // The message is built only when the check fails, so front() does not touch the empty list
      // of a run without violations.
      EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
      ASSERT_FALSE(sim::Events().empty());
      // The last thing on the wires has to be RESET going high, which lets the chip run again
      // after the job.
      EXPECT_EQ(sim::Events().back().kind, sim::Event::ResetHigh);
    }
  }
}

TEST_F(Erase, anEraseThatDidNotTakeIsToldByWhatStayed) {
  struct Case {
    const char* what;
    uint8_t lockBits;
    EraseOutcome outcome;
    const char* says;
  };
  // Locked against reading, the old flash reads as erased: only the lock
  // bits still programmed show that nothing happened.
  const Case cases[] = {
      {"an open chip", 0xFF, EraseOutcome::FlashKept,
       "Löschen hat nicht gewirkt: Adresse 0x0000 enthält 0x"},
      {"a locked chip", 0xFC, EraseOutcome::LockBitsKept,
       "Löschen hat nicht gewirkt: Lock-Bits gelesen FC, erwartet FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Options options;
    options.fault = sim::Fault::FailingChipErase;
    Start(options);
    FillChip(kAtmega8, false);
    // Has to follow FillChip, which programs both lock bits and would turn the open-chip case into
    // a second locked one.
    sim::Chip().lockBits = c.lockBits;

    const EraseResult result = EraseChip(job);

    EXPECT_EQ(result.outcome, c.outcome);
    // Searching backwards from position 0 makes this a prefix test, so the byte value that ends
    // the flash message needs no fixed text.
    EXPECT_EQ(EraseFailureText(result).rfind(c.says, 0), 0u) << EraseFailureText(result);
    if (c.outcome == EraseOutcome::FlashKept) {
      EXPECT_EQ(result.difference.actual, sim::Chip().flash[0]);
      EXPECT_EQ(result.difference.expected, 0xFF);
    }
  }
}

TEST_F(Erase, sendsNoEraseToAChipItDoesNotKnowOrThatNeverGetsReady) {
  StartWithSignature({0x1E, 0x97, 0x02});
  FillChip(kAtmega8, false);
  // A copy and not a reference, so that the whole chip state can be compared with what it was
  // before the job.
  const sim::ChipState before = sim::Chip();
  const EraseResult foreign = EraseChip(job);
  EXPECT_EQ(foreign.outcome, EraseOutcome::WrongChip);
  EXPECT_EQ(EraseFailureText(foreign),
            "Signatur 1E 97 02: kein bekannter Chip (prüfen: Adapter, Versorgung, Port); nichts "
            "gelöscht oder geschrieben");
  EXPECT_EQ(ChipErasesSent(), 0);
  EXPECT_TRUE(sim::Chip() == before);

  sim::Options options;
  // This part is polled after an erase; one that waits a fixed time would not notice a chip that
  // stays busy.
  options.part = &kAtmega328P;
  options.signature = kAtmega328P.signature;
  options.fault = sim::Fault::StaysBusy;
  Start(options);
  const EraseResult busy = EraseChip(job);
  EXPECT_EQ(busy.outcome, EraseOutcome::Busy);
  EXPECT_EQ(EraseFailureText(busy),
            "Der Chip meldet sich nach dem Löschen nicht bereit (Poll RDY/BSY)");
}

}  // namespace
}  // namespace korvane
