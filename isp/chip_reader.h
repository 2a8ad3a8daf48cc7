// Reading the chip without changing it: signature, fuses, lock and
// calibration bytes, and the flash contents.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "isp/report.h"

namespace korvane {

struct ChipInfo {
  bool answered = false;   // Programming Enable was echoed
  std::array<uint8_t, 3> signature{};
  uint8_t fuseLow = 0, fuseHigh = 0, lockBits = 0;
  std::array<uint8_t, 4> calibration{};

  bool IsAtmega8() const;
};

ChipInfo ReadChipInfo();

struct FlashContents {
  bool answered = false;
  std::vector<uint8_t> bytes;  // from address 0
};

// Reads the first `bytes` bytes of flash; progress counts 64-byte pages.
FlashContents ReadFlash(int bytes, const IspReport& report);

// Reads one flash byte; the chip must be in programming mode.
uint8_t ReadFlashByte(int address);

}  // namespace korvane
