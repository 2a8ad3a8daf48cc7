// SPDX-License-Identifier: GPL-3.0-or-later
// Chip Erase on its own, confirmed by reading back: the flash at the pages
// the flash writer's erase check reads, and the lock bits. Whether the
// EEPROM went with it is the high fuse's EESAVE bit.
#pragma once

#include <string>

#include "isp/chip_part.h"
#include "isp/flash_check.h"
#include "isp/isp_job.h"

namespace korvane {

enum class EraseOutcome {
  Erased,
  NoAnswer,      // no echo to Programming Enable: nothing erased
  WrongChip,     // see chip: nothing erased
  Busy,          // a polled part did not report ready within its time-out
  FlashKept,     // a sampled flash byte still holds old contents (see difference)
  LockBitsKept,  // the lock bits read back programmed
  LostContact,   // the chip stopped answering after the erase (its signature is gone)
};

struct EraseResult {
  EraseOutcome outcome = EraseOutcome::NoAnswer;
  ChipPart chip;
  Signature signature{};  // as read at the start; for LostContact, as read again
  // EESAVE is programmed: the erase left the EEPROM as it was.
  bool eepromKept = false;
  uint8_t lockBits = 0xFF;     // read back after the erase
  uint8_t lockErased = 0xFF;   // what they should read: the part's bits at 1
  FlashDifference difference;  // for FlashKept and LostContact
};

EraseResult EraseChip(IspJob& job);

// Empty for Erased.
std::string EraseFailureText(const EraseResult& result);

}  // namespace korvane
