// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/lock_writer.h"

#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/ready_wait.h"
#include "isp/spi.h"

namespace korvane {
namespace {

uint8_t ReadLock() {
  return static_cast<uint8_t>(SpiReadInstruction(kReadLock1, kReadLock2, 0x00));
}

LockOutcome WriteInStep(uint8_t value, LockWriteResult* result) {
  result->chip = IdentifyChip();
  if (result->chip.check != PartCheck::Known) return LockOutcome::WrongChip;
  const Part& part = *result->chip.part;
  const uint8_t bits = BitsPresent(part.lock.bits);
  // Bits the part lacks are sent as 1, as they read.
  result->wanted = static_cast<uint8_t>(value | ~bits);
  result->before = ReadLock();
  result->read = result->before;
  // 0 is programmed; only a chip erase brings a bit back to 1.
  if ((result->wanted & ~result->before & bits) != 0) return LockOutcome::WouldUnprogram;
  ClockFromFuses(part);

  SpiSendInstruction(kWriteLock1, kWriteLock2, 0x00, result->wanted);
  ReadyWait ready(part);
  if (!ready.After(part.waits.fuseUs, FixedWaitMs(part.waits.fuseUs))) return LockOutcome::Busy;
  result->read = ReadLock();
  return ((result->read ^ result->wanted) & bits) == 0 ? LockOutcome::Written
                                                       : LockOutcome::NotTaken;
}

}  // namespace

LockWriteResult WriteLockBits(uint8_t value) {
  LockWriteResult result;
  result.wanted = value;
  if (EnterProgramming()) result.outcome = WriteInStep(value, &result);
  LeaveProgramming();
  return result;
}

}  // namespace korvane
