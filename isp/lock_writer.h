// SPDX-License-Identifier: GPL-3.0-or-later
// Programming the lock bits, checked by reading them back. Lock bits can
// only be programmed (1 to 0); only a chip erase clears them again.
#pragma once

#include <cstdint>
#include <string>

#include "isp/chip_part.h"
#include "isp/isp_job.h"

namespace korvane {

enum class LockOutcome {
  Written,
  NoAnswer,
  WrongChip,       // see chip
  WouldUnprogram,  // the value sets a bit that is programmed now: nothing written
  NotTaken,        // read back differs
  Busy,            // the chip did not report ready within its time-out
};

struct LockWriteResult {
  LockOutcome outcome = LockOutcome::NoAnswer;
  ChipPart chip;
  uint8_t before = 0xFF;  // as read before writing
  uint8_t wanted = 0xFF;
  uint8_t read = 0xFF;  // read back after writing
};

LockWriteResult WriteLockBits(IspJob& job, uint8_t value);

// Empty for Written.
std::string LockFailureText(const LockWriteResult& result);

}  // namespace korvane
