// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the EEPROM as a whole job: programming mode, the
// signature, the lock bits, then byte or page writes as the part has them,
// each checked by reading it back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "isp/chip_part.h"
#include "isp/isp_job.h"
#include "isp/report.h"

namespace korvane {

enum class EepromOutcome {
  Done,          // written and read back, or read
  NoAnswer,      // no echo to Programming Enable
  WrongChip,     // see chip: nothing written
  TooLarge,      // the file reaches past this part's EEPROM: nothing written
  Locked,        // the lock bits forbid it: nothing written or read
  VerifyFailed,  // a byte reads back different
  Busy,          // the chip did not report ready within its time-out
  Lost,          // the port failed while reading (a USB cable pulled)
};

struct EepromResult {
  EepromOutcome outcome = EepromOutcome::NoAnswer;
  ChipPart chip;
  uint8_t lockBits = 0xFF;
  int highestAddress = -1;     // of the file, for TooLarge
  int bytesWritten = 0;        // bytes that differed and were written
  int bytesUnchanged = 0;      // bytes of the file the EEPROM already held
  int badAddress = -1;         // for VerifyFailed
  uint8_t expected = 0, actual = 0;
  std::vector<uint8_t> bytes;  // ReadEeprom: the part's whole EEPROM
};

// `image` holds one entry per address from 0: the byte to store, or -1 where
// the file sets nothing (that byte is left as it is). Only bytes that differ
// from what the EEPROM holds are written; every byte of the file is checked.
// Progress counts bytes.
EepromResult WriteEeprom(IspJob& job, const std::vector<int>& image, const IspReport& report);
EepromResult ReadEeprom(IspJob& job, const IspReport& report);

// Empty for Done; a lost connection is told with how the job's port failed.
std::string EepromFailureText(const IspJob& job, const EepromResult& result);

}  // namespace korvane
