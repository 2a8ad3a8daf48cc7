// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/programming_mode.h"

#include "isp/instructions.h"
#include "isp/spi.h"

namespace korvane {
namespace {

// SCK, MOSI and RESET change one after another, never in one step, even on
// a backend that could set them together.
constexpr uint32_t kApartNs = 1;

}  // namespace

void EnterReset(IspJob& job, const ResetPulse& pulse) {
  // A reset may bring another clock: the fuses are not known again yet.
  SpiAssumeFactoryClock(job);
  job.portFailed = false;
  LineSchedule schedule;
  schedule.Change(Line::Txd, false, 0);
  schedule.Change(Line::Dtr, false, 0, kApartNs);
  schedule.Change(Line::Rts, false, 0, kApartNs);
  schedule.Wait(pulse.lowMs);
  schedule.Change(Line::Rts, true, 0, kApartNs);
  schedule.Wait(pulse.highMs);
  schedule.Change(Line::Rts, false, 0, kApartNs);
  schedule.Wait(pulse.heldMs);
  job.RunSchedule(schedule);
}

bool EnterProgramming(IspJob& job, const ResetPulse& pulse) {
  EnterReset(job, pulse);
  // One run, so that a packing backend sends the instruction at once.
  SpiRun run(job);
  const int echo = run.ThirdByteAnswer(kProgrammingEnable1, kProgrammingEnable2, 0x00, 0x00);
  run.Run();
  return run.Answer(echo) == kProgrammingEnableEcho;
}

ChipClock ClockFromFuses(IspJob& job, const Part& part, const ResetPulse& pulse) {
  const auto low =
      static_cast<uint8_t>(SpiReadInstruction(job, kReadFuseLow1, kReadFuseLow2, 0x00));
  // Nothing a failed cable read is a fuse.
  if (job.portFailed) return ChipClock::Factory;
  return ClockFromLowFuse(job, part, low, pulse);
}

ChipClock ClockFromLowFuse(IspJob& job, const Part& part, uint8_t lowFuse,
                           const ResetPulse& pulse) {
  if (!SpiAssumeClockFromFuses(job, part, lowFuse)) return ChipClock::Factory;
  // A misread fuse byte, or an oscillator slower than its setting, would
  // spoil everything from here on: the echo at the new pace tells.
  SpiRun run(job);
  const int echo = run.ThirdByteAnswer(kProgrammingEnable1, kProgrammingEnable2, 0x00, 0x00);
  if (run.Run() && run.Answer(echo) == kProgrammingEnableEcho) return ChipClock::Fuses;
  SpiAssumeFactoryClock(job);
  EnterProgramming(job, pulse);
  return ChipClock::FellBack;
}

void LeaveProgramming(IspJob& job) {
  LineSchedule schedule;
  schedule.Change(Line::Txd, false, 0);
  schedule.Change(Line::Dtr, false, 0, kApartNs);
  schedule.Change(Line::Rts, true, 0, kApartNs);
  job.RunSchedule(schedule);
  SpiAssumeFactoryClock(job);
}

}  // namespace korvane
