// SPDX-License-Identifier: GPL-3.0-or-later
// The serial programming instructions this programmer sends, as the bytes
// that go out on MOSI. Every instruction is four bytes long; the parts it
// knows share these encodings, whichever of them a part has.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr uint8_t kProgrammingEnable1 = 0xAC;
inline constexpr uint8_t kProgrammingEnable2 = 0x53;
// Echoed while byte 3 of Programming Enable goes out: the chip is in step.
inline constexpr uint8_t kProgrammingEnableEcho = 0x53;

inline constexpr uint8_t kChipErase1 = 0xAC;
inline constexpr uint8_t kChipErase2 = 0x80;

// Poll RDY/BSY: bit 0 of the answer is 1 while the chip is still writing.
inline constexpr uint8_t kPollReady1 = 0xF0;
inline constexpr uint8_t kPollReady2 = 0x00;
inline constexpr uint8_t kPollBusyBit = 0x01;

inline constexpr uint8_t kWriteFuseHigh1 = 0xAC;
inline constexpr uint8_t kWriteFuseHigh2 = 0xA8;
// Echoed while byte 3 of Write Fuse High bits goes out: the chip took it.
inline constexpr uint8_t kWriteFuseHighEcho = 0xA8;
inline constexpr uint8_t kWriteFuseLow1 = 0xAC;
inline constexpr uint8_t kWriteFuseLow2 = 0xA0;
inline constexpr uint8_t kWriteFuseExtended1 = 0xAC;
inline constexpr uint8_t kWriteFuseExtended2 = 0xA4;

inline constexpr uint8_t kReadFuseLow1 = 0x50;
inline constexpr uint8_t kReadFuseLow2 = 0x00;
inline constexpr uint8_t kReadFuseHigh1 = 0x58;
inline constexpr uint8_t kReadFuseHigh2 = 0x08;
inline constexpr uint8_t kReadFuseExtended1 = 0x50;
inline constexpr uint8_t kReadFuseExtended2 = 0x08;

inline constexpr uint8_t kLoadPageLow = 0x40;
inline constexpr uint8_t kLoadPageHigh = 0x48;
inline constexpr uint8_t kWritePage = 0x4C;
inline constexpr uint8_t kReadProgramLow = 0x20;
inline constexpr uint8_t kReadProgramHigh = 0x28;

// EEPROM: address high, address low, then the data (0x00 for a read).
inline constexpr uint8_t kReadEeprom = 0xA0;
inline constexpr uint8_t kWriteEeprom = 0xC0;
// Page access: loads carry the byte's offset in the page (second byte 0x00),
// the page write carries the page's address.
inline constexpr uint8_t kLoadEepromPage = 0xC1;
inline constexpr uint8_t kWriteEepromPage = 0xC2;

inline constexpr uint8_t kReadSignature = 0x30;
inline constexpr uint8_t kReadCalibration = 0x38;
inline constexpr uint8_t kReadLock1 = 0x58;
inline constexpr uint8_t kReadLock2 = 0x00;
inline constexpr uint8_t kWriteLock1 = 0xAC;
inline constexpr uint8_t kWriteLock2 = 0xE0;

}  // namespace korvane
