// SPDX-License-Identifier: GPL-3.0-or-later
// Comparing the chip's flash with an image without writing anything: the
// pages the flash writer reads back after a write, read the same way, on a
// chip that is known and lets itself be read.
#pragma once

#include <string>

#include "image/hex.h"
#include "isp/chip_part.h"
#include "isp/flash_check.h"
#include "isp/isp_job.h"
#include "isp/report.h"

namespace korvane {

enum class VerifyOutcome {
  Same,
  NoAnswer,   // no echo to Programming Enable
  WrongChip,  // see chip
  TooLarge,   // the image reaches past the part's flash: nothing read
  Locked,     // the lock bits forbid reading back: nothing read
  Differs,    // see difference
  Lost,       // the port failed, or the chip's signature is gone
  Stopped,    // stopped on request between runs
};

struct VerifyResult {
  VerifyOutcome outcome = VerifyOutcome::NoAnswer;
  ChipPart chip;
  Signature signature{};       // as read at the start; for Lost, as read again
  uint8_t lockBits = 0xFF;     // for Locked
  int highestAddress = -1;     // of the image, for TooLarge
  int pageBytes = 64;          // the part's
  int pages = 0;               // up to the image's highest address
  int pagesRead = 0;           // of those, the ones read back: the ones holding data
  int pagesDone = 0;           // for Stopped
  FlashDifference difference;  // for Differs and Lost
};

// Reads back every page of the image that holds data and compares it byte
// for byte; no erase, load or write goes to the chip. Progress counts the
// pages up to the image's highest address.
VerifyResult VerifyFlash(IspJob& job, const FlashImage& image, const IspReport& report);

// Empty for Same; a difference and a refusal in the words of the flash
// writer and of the flash read.
std::string VerifyFailureText(const IspJob& job, const VerifyResult& result);

}  // namespace korvane
