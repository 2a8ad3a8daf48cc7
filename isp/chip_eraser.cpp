// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/chip_eraser.h"

#include "isp/chip_reader.h"
#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/ready_wait.h"
#include "isp/spi.h"

namespace korvane {
namespace {

// Found by name, as the part table places it where each part has it.
bool EesaveProgrammed(const Part& part, uint8_t fuseHigh) {
  for (int i = 0; i < 8; ++i)
    if (part.high.bits[static_cast<size_t>(i)] == "EESAVE") return (fuseHigh & (0x80 >> i)) == 0;
  return false;  // a part without the bit always erases its EEPROM
}

uint8_t ReadLock(IspJob& job) {
  return static_cast<uint8_t>(SpiReadInstruction(job, kReadLock1, kReadLock2, 0x00));
}

EraseOutcome EraseInStep(IspJob& job, EraseResult* result) {
  result->chip = IdentifyChip(job);
  result->signature = result->chip.signature;
  if (result->chip.check != PartCheck::Known) return EraseOutcome::WrongChip;
  const Part& part = *result->chip.part;
  ClockFromFuses(job, part);
  result->eepromKept = EesaveProgrammed(
      part, static_cast<uint8_t>(SpiReadInstruction(job, kReadFuseHigh1, kReadFuseHigh2, 0x00)));
  const uint8_t lockBits = BitsPresent(part.lock.bits);

  SpiSendInstruction(job, kChipErase1, kChipErase2, 0x00, 0x00);
  ReadyWait ready(job, part);
  if (!ready.After(part.waits.eraseUs, FixedWaitMs(part.waits.eraseUs))) return EraseOutcome::Busy;

  // Reading every byte back would take minutes on a USB-serial cable (about
  // 1 ms a line change, a hundred changes a byte); Chip Erase clears the
  // whole array at once, so the writer's sample pages tell as well whether it
  // took. The lock bits are read whole: a chip they still lock reads as
  // erased everywhere.
  const FlashPages layout = PagesFor(job, part);
  const bool flashErased = EraseTook(job, FlashImage{}, layout, 0, &result->difference);
  result->lockBits = ReadLock(job);
  result->lockErased = static_cast<uint8_t>(result->lockBits | lockBits);
  const bool locksErased = result->lockBits == result->lockErased;
  if (flashErased && locksErased) return EraseOutcome::Erased;
  // A chip that no longer answers reads zeros, which would pass for old contents.
  result->signature = ReadSignature(job);
  if (result->signature != result->chip.signature) return EraseOutcome::LostContact;
  return flashErased ? EraseOutcome::LockBitsKept : EraseOutcome::FlashKept;
}

}  // namespace

EraseResult EraseChip(IspJob& job) {
  EraseResult result;
  if (EnterProgramming(job)) result.outcome = EraseInStep(job, &result);
  LeaveProgramming(job);
  return result;
}

}  // namespace korvane
