// The ATmega8 serial programming instructions this programmer sends, as the
// bytes that go out on MOSI. Every instruction is four bytes long.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr uint8_t kProgrammingEnable1 = 0xAC;
inline constexpr uint8_t kProgrammingEnable2 = 0x53;
// Echoed while byte 3 of Programming Enable goes out: the chip is in step.
inline constexpr uint8_t kProgrammingEnableEcho = 0x53;

inline constexpr uint8_t kChipErase1 = 0xAC;
inline constexpr uint8_t kChipErase2 = 0x80;

inline constexpr uint8_t kWriteFuseHigh1 = 0xAC;
inline constexpr uint8_t kWriteFuseHigh2 = 0xA8;
// Echoed while byte 3 of Write Fuse High bits goes out: the chip took it.
inline constexpr uint8_t kWriteFuseHighEcho = 0xA8;
inline constexpr uint8_t kWriteFuseLow1 = 0xAC;
inline constexpr uint8_t kWriteFuseLow2 = 0xA0;

inline constexpr uint8_t kReadFuseLow1 = 0x50;
inline constexpr uint8_t kReadFuseLow2 = 0x00;
inline constexpr uint8_t kReadFuseHigh1 = 0x58;
inline constexpr uint8_t kReadFuseHigh2 = 0x08;

inline constexpr uint8_t kLoadPageLow = 0x40;
inline constexpr uint8_t kLoadPageHigh = 0x48;
inline constexpr uint8_t kWritePage = 0x4C;
inline constexpr uint8_t kReadProgramLow = 0x20;
inline constexpr uint8_t kReadProgramHigh = 0x28;

inline constexpr uint8_t kReadSignature = 0x30;
inline constexpr uint8_t kReadCalibration = 0x38;
inline constexpr uint8_t kReadLock1 = 0x58;
inline constexpr uint8_t kReadLock2 = 0x00;

// What an ATmega8 answers to Read Signature Byte 0, 1 and 2.
inline constexpr uint8_t kAtmega8Signature[3] = {0x1E, 0x93, 0x07};

}  // namespace korvane
