// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/chip_reader.h"

#include <algorithm>

#include "image/hex.h"
#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/spi.h"

namespace korvane {

namespace {

constexpr uint8_t kLockBit1 = 0x01;
constexpr uint8_t kLockBit2 = 0x02;

uint8_t ReadLockBits(IspJob& job) {
  return static_cast<uint8_t>(SpiReadInstruction(job, kReadLock1, kReadLock2, 0x00));
}

}  // namespace

Signature ReadSignature(IspJob& job) {
  SpiRun run(job);
  for (uint8_t i = 0; i < 3; ++i) run.Read(kReadSignature, 0x00, i);
  run.Run();
  Signature signature{};
  for (int i = 0; i < 3; ++i) signature[static_cast<size_t>(i)] = run.Answer(i);
  return signature;
}

bool IsAtmega8(const Signature& signature) { return signature == kAtmega8.signature; }

std::string SignatureText(const Signature& signature) {
  return ByteToHex(signature[0]) + " " + ByteToHex(signature[1]) + " " + ByteToHex(signature[2]);
}

bool LockForbidsReading(uint8_t lockBits) { return (lockBits & kLockBit2) == 0; }
bool LockForbidsFuseWrites(uint8_t lockBits) { return (lockBits & kLockBit1) == 0; }

int AddFlashRead(SpiRun& run, int address, std::optional<uint8_t> expected) {
  const int word = address / 2;
  const uint8_t op = (address & 1) ? kReadProgramHigh : kReadProgramLow;
  const auto high = static_cast<uint8_t>(word >> 8);
  const auto low = static_cast<uint8_t>(word & 0xFF);
  return expected ? run.ReadExpect(op, high, low, *expected) : run.Read(op, high, low);
}

ChipInfo ReadChipInfo(IspJob& job) {
  ChipInfo info;
  info.answered = EnterProgramming(job);
  if (info.answered) {
    info.chip = IdentifyChip(job);
    info.signature = info.chip.signature;
    info.part = info.chip.part;
    info.fuseLow =
        static_cast<uint8_t>(SpiReadInstruction(job, kReadFuseLow1, kReadFuseLow2, 0x00));
    if (info.part != nullptr) ClockFromLowFuse(job, *info.part, info.fuseLow);
    info.fuseHigh =
        static_cast<uint8_t>(SpiReadInstruction(job, kReadFuseHigh1, kReadFuseHigh2, 0x00));
    if (info.part != nullptr && info.part->extended.present) {
      info.fuseExtended = static_cast<uint8_t>(
          SpiReadInstruction(job, kReadFuseExtended1, kReadFuseExtended2, 0x00));
    }
    info.lockBits = ReadLockBits(job);
    // An unknown chip is read as the ATmega8 always was.
    const size_t calibration = info.part != nullptr ? std::min<size_t>(info.part->calibrationBytes,
                                                                       info.calibration.size())
                                                    : info.calibration.size();
    for (uint8_t i = 0; i < calibration; ++i)
      info.calibration[i] =
          static_cast<uint8_t>(SpiReadInstruction(job, kReadCalibration, 0x00, i));
  }
  LeaveProgramming(job);
  return info;
}

FlashContents ReadFlash(IspJob& job, const IspReport& report) {
  FlashContents contents;
  if (EnterProgramming(job)) {
    contents.chip = IdentifyChip(job);
    contents.signature = contents.chip.signature;
    contents.lockBits = ReadLockBits(job);
    // A locked chip reads as erased, which would pass for an empty chip.
    if (job.portFailed) {
      contents.outcome = ReadOutcome::Lost;
    } else if (contents.chip.check != PartCheck::Known) {
      contents.outcome = ReadOutcome::WrongChip;
    } else if (LockForbidsReading(contents.lockBits)) {
      contents.outcome = ReadOutcome::Locked;
    } else {
      contents.outcome = ReadOutcome::Read;
      ClockFromFuses(job, *contents.chip.part);
      const int bytes = static_cast<int>(contents.chip.part->flashBytes);
      constexpr int kBlock = 64;
      report.ProgressMaximum((bytes + kBlock - 1) / kBlock);
      contents.bytes.reserve(static_cast<size_t>(bytes));
      for (int block = 0; block * kBlock < bytes; ++block) {
        const int end = std::min(bytes, (block + 1) * kBlock);
        SpiRun run(job);
        for (int address = block * kBlock; address < end; ++address) AddFlashRead(run, address);
        // Zeros from a cable that failed are no data.
        if (!run.Run()) {
          contents.outcome = ReadOutcome::Lost;
          contents.bytes.clear();
          break;
        }
        for (int i = 0; i < run.Reads(); ++i) contents.bytes.push_back(run.Answer(i));
        report.ProgressPosition(block + 1);
      }
    }
  }
  LeaveProgramming(job);
  report.ProgressPosition(0);
  return contents;
}

}  // namespace korvane
