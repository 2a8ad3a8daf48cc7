// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/lock_writer.h"

#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/ready_wait.h"
#include "isp/spi.h"

namespace korvane {
namespace {

uint8_t ReadLock(IspJob& job) {
  return static_cast<uint8_t>(SpiReadInstruction(job, kReadLock1, kReadLock2, 0x00));
}

LockOutcome WriteInStep(IspJob& job, uint8_t value, LockWriteResult* result) {
  result->chip = IdentifyChip(job);
  if (result->chip.check != PartCheck::Known) return LockOutcome::WrongChip;
  const Part& part = *result->chip.part;
  const uint8_t bits = BitsPresent(part.lock.bits);
  // Bits the part lacks are sent as 1, as they read.
  result->wanted = static_cast<uint8_t>(value | ~bits);
  result->before = ReadLock(job);
  result->read = result->before;
  // 0 is programmed; only a chip erase brings a bit back to 1.
  if ((result->wanted & ~result->before & bits) != 0) return LockOutcome::WouldUnprogram;
  ClockFromFuses(job, part);

  SpiSendInstruction(job, kWriteLock1, kWriteLock2, 0x00, result->wanted);
  ReadyWait ready(job, part);
  if (!ready.After(part.waits.fuseUs, FixedWaitMs(part.waits.fuseUs))) return LockOutcome::Busy;
  result->read = ReadLock(job);
  return ((result->read ^ result->wanted) & bits) == 0 ? LockOutcome::Written
                                                       : LockOutcome::NotTaken;
}

}  // namespace

LockWriteResult WriteLockBits(IspJob& job, uint8_t value) {
  LockWriteResult result;
  result.wanted = value;
  if (EnterProgramming(job)) result.outcome = WriteInStep(job, value, &result);
  LeaveProgramming(job);
  return result;
}

}  // namespace korvane
