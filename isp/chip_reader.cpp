#include "isp/chip_reader.h"

#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/spi.h"

namespace korvane {

bool ChipInfo::IsAtmega8() const {
  return signature[0] == kAtmega8Signature[0] && signature[1] == kAtmega8Signature[1] &&
         signature[2] == kAtmega8Signature[2];
}

uint8_t ReadFlashByte(int address) {
  const int word = address / 2;
  const uint8_t op = (address & 1) ? kReadProgramHigh : kReadProgramLow;
  return static_cast<uint8_t>(
      SpiReadInstruction(op, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)));
}

ChipInfo ReadChipInfo() {
  ChipInfo info;
  info.answered = EnterProgramming();
  if (info.answered) {
    for (uint8_t i = 0; i < 3; ++i)
      info.signature[i] = static_cast<uint8_t>(SpiReadInstruction(kReadSignature, 0x00, i));
    info.fuseLow = static_cast<uint8_t>(SpiReadInstruction(kReadFuseLow1, kReadFuseLow2, 0x00));
    info.fuseHigh =
        static_cast<uint8_t>(SpiReadInstruction(kReadFuseHigh1, kReadFuseHigh2, 0x00));
    info.lockBits = static_cast<uint8_t>(SpiReadInstruction(kReadLock1, kReadLock2, 0x00));
    for (uint8_t i = 0; i < 4; ++i)
      info.calibration[i] = static_cast<uint8_t>(SpiReadInstruction(kReadCalibration, 0x00, i));
  }
  LeaveProgramming();
  return info;
}

FlashContents ReadFlash(int bytes, const IspReport& report) {
  FlashContents contents;
  contents.answered = EnterProgramming();
  if (contents.answered) {
    const int pages = (bytes + 63) / 64;
    report.ProgressMaximum(pages);
    contents.bytes.reserve(static_cast<size_t>(bytes));
    for (int address = 0; address < bytes; ++address) {
      contents.bytes.push_back(ReadFlashByte(address));
      if (address % 64 == 63 || address + 1 == bytes) report.ProgressPosition(address / 64 + 1);
    }
  }
  LeaveProgramming();
  report.ProgressPosition(0);
  return contents;
}

}  // namespace korvane
