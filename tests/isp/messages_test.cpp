// SPDX-License-Identifier: GPL-3.0-or-later
// The failure texts that are put together from values and other texts come
// out as whole English sentences, every value in its place.
#include "isp/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "i18n/language.h"
#include "isp/lock_writer.h"

namespace korvane {
namespace {

class EnglishMessages : public ::testing::Test {
 protected:
  void SetUp() override { SetLanguage(Language::English); }
  void TearDown() override { SetLanguage(Language::German); }
};

ChipPart Known(const Part& part) {
  ChipPart chip;
  chip.check = PartCheck::Known;
  chip.signature = part.signature;
  chip.part = &part;
  return chip;
}

FlashResult Flash(FlashOutcome outcome) {
  FlashResult result;
  result.outcome = outcome;
  result.chip = Known(kAtmega8);
  result.badAddress = 0x0123;
  result.actual = 0xFF;
  result.expected = 0x5A;
  return result;
}

TEST_F(EnglishMessages, assembledFailuresReadAsWholeSentences) {
  FlashResult lost = Flash(FlashOutcome::LostContact);
  lost.signature = {0x00, 0x00, 0x00};
  FlashResult busy = Flash(FlashOutcome::Busy);
  busy.pages = 4;
  busy.pagesDone = 1;
  FlashResult checking = Flash(FlashOutcome::Stopped);
  checking.stoppedAt = FlashResult::StopPoint::Checking;
  checking.pages = 1;
  FlashResult writing = Flash(FlashOutcome::Stopped);
  writing.pages = 3;
  writing.pagesDone = 2;
  FlashResult tooLarge = Flash(FlashOutcome::TooLarge);
  tooLarge.highestAddress = 0x2000;
  FlashResult otherChip = Flash(FlashOutcome::WrongChip);
  otherChip.chip = {PartCheck::NotExpected, kAtmega328P.signature, &kAtmega328P, &kAtmega8};

  CustomFuseResult hazard;
  hazard.outcome = CustomFuseOutcome::Hazard;
  hazard.chip = Known(kAtmega8);
  hazard.hazards = FuseHazards(kAtmega8, 0xE0, 0xF9, 0xFF);
  CustomFuseResult notTaken;
  notTaken.outcome = CustomFuseOutcome::NotTaken;
  notTaken.chip = Known(kAtmega328P);
  notTaken.readLow = 0x62;
  notTaken.readHigh = 0xD9;
  notTaken.readExtended = 0xFF;
  notTaken.newLow = 0xE2;
  notTaken.newHigh = 0xD9;
  notTaken.newExtended = 0xFD;
  notTaken.lockBits = 0xFE;

  LockWriteResult unprogram;
  unprogram.outcome = LockOutcome::WouldUnprogram;
  unprogram.chip = Known(kAtmega8);
  unprogram.before = 0xFC;
  unprogram.wanted = 0xFE;

  struct Case {
    const char* what;
    std::string text;
    const char* english;
  };
  const Case cases[] = {
      {"verify mismatch", FlashFailureText(Flash(FlashOutcome::VerifyFailed)),
       "Verify failed: address 0x0123 holds 0xFF instead of 0x5A"},
      {"contact lost", FlashFailureText(lost),
       "The chip no longer answers (signature now 00 00 00): the connection was lost while "
       "writing; address 0x0123 holds 0xFF instead of 0x5A"},
      {"busy after a page", FlashFailureText(busy),
       "The chip does not report ready after page 2 of 4 (RDY/BSY poll): it is erased and only "
       "partly written"},
      {"stopped while checking", FlashFailureText(checking),
       "Stopped while verifying: all 1 page written, but only 0 verified"},
      {"stopped while writing", FlashFailureText(writing),
       "Stopped after 2 of 3 pages: the chip is erased and only partly written"},
      {"image too large", FlashFailureText(tooLarge),
       "The image reaches up to address 0x2000, the ATmega8 has 8192 bytes of flash; nothing "
       "erased or written"},
      {"wrong signature", FlashFailureText(otherChip),
       "Signature 1E 95 0F: an ATmega328P, but an ATmega8 was asked for; nothing erased or "
       "written"},
      {"fuse dangers", CustomFuseFailureText(hazard),
       "Fuses not written, they would make the chip unreachable for this adapter: SPIEN = 1 "
       "(unprogrammed) turns serial programming off: this adapter can no longer reach the chip "
       "afterwards. CKSEL3..0 = 0000 selects an external clock on XTAL1: without one on the "
       "board the chip stops and no longer answers."},
      {"slow divided clock", FuseHazards(kAtmega48, 0x63, 0xDF, 0xFF).at(0),
       "CKSEL3..0 = 0011 with CKDIV8 = 0 selects the internal clock at 16 kHz: too slow for this "
       "adapter's SCK, which needs at least 1 MHz"},
      {"fuses not taken, locked", CustomFuseFailureText(notTaken),
       "Fuses not taken: read low 62, high D9, extended FF, expected low E2, high D9, extended FD "
       "(lock bits FE lock the fuses; only the chip erase of a flash write frees them)"},
      {"lock bit would go back", LockFailureText(unprogram),
       "Lock bits FE would unprogram LB2, programmed now (read FC); only the chip erase of a "
       "flash write can do that. Lock bits not written"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.english) << c.what;
}

}  // namespace
}  // namespace korvane
