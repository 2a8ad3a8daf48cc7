// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the chip without changing it: signature, fuses, lock and
// calibration bytes, and the flash contents. Also what those bytes mean for
// the commands: whether this is the chip we program, and what its lock bits
// still allow.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "isp/chip_part.h"
#include "isp/report.h"
#include "isp/spi.h"
#include "parts/parts.h"

namespace korvane {

// Reads Signature Bytes 0 to 2; the chip must be in programming mode.
Signature ReadSignature(IspJob& job);
bool IsAtmega8(const Signature& signature);
// "1E 93 07"
std::string SignatureText(const Signature& signature);

// Lock bits as Read Lock bits returns them (programmed = 0). LB2 programmed
// stops verification, so the flash cannot be read back; LB1 programmed stops
// further programming and locks the fuses. Only Chip Erase clears them.
bool LockForbidsReading(uint8_t lockBits);
bool LockForbidsFuseWrites(uint8_t lockBits);

struct ChipInfo {
  bool answered = false;   // Programming Enable was echoed
  Signature signature{};
  ChipPart chip;               // the signature looked up, against any part expected
  const Part* part = nullptr;  // what the signature names; nullptr for an unknown one
  uint8_t fuseLow = 0, fuseHigh = 0, lockBits = 0;
  uint8_t fuseExtended = 0xFF;  // read only where the part has one
  // As many as the part has (four for an unknown one); the rest stay 0.
  std::array<uint8_t, 4> calibration{};

  bool IsAtmega8() const { return korvane::IsAtmega8(signature); }
};

// Reads everything without changing anything; on an ATmega8 at its factory
// clock exactly the instructions it always sent.
ChipInfo ReadChipInfo(IspJob& job);

// Lost: the port failed during the read (a USB cable pulled); nothing read
// counts.
enum class ReadOutcome { Read, NoAnswer, WrongChip, Locked, Lost };

struct FlashContents {
  ReadOutcome outcome = ReadOutcome::NoAnswer;
  Signature signature{};       // for WrongChip
  ChipPart chip;               // why, for WrongChip
  uint8_t lockBits = 0xFF;     // for Locked
  std::vector<uint8_t> bytes;  // from address 0, when Read
};

// Reads the whole flash of a known part whose lock bits allow it; progress
// counts 64-byte blocks.
FlashContents ReadFlash(IspJob& job, const IspReport& report);

// Adds the read of one flash byte to a run (the chip must be in programming
// mode); returns the index of its answer. With `expected`, the run ends
// there when the byte reads otherwise.
int AddFlashRead(SpiRun& run, int address, std::optional<uint8_t> expected = std::nullopt);

}  // namespace korvane
