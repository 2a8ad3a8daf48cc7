// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/programming_mode.h"

#include "isp/instructions.h"
#include "isp/spi.h"
#include "serial/serial.h"

namespace korvane {
namespace {

// SCK, MOSI and RESET change one after another, never in one step, even on
// a backend that could set them together.
constexpr uint32_t kApartNs = 1;

}  // namespace

void EnterReset(const ResetPulse& pulse) {
  // A reset may bring another clock: the fuses are not known again yet.
  SpiAssumeFactoryClock();
  SpiForgetPortFailure();
  LineSchedule schedule;
  schedule.Change(Line::Txd, false, 0);
  schedule.Change(Line::Dtr, false, 0, kApartNs);
  schedule.Change(Line::Rts, false, 0, kApartNs);
  schedule.Wait(pulse.lowMs);
  schedule.Change(Line::Rts, true, 0, kApartNs);
  schedule.Wait(pulse.highMs);
  schedule.Change(Line::Rts, false, 0, kApartNs);
  schedule.Wait(pulse.heldMs);
  PortRunSchedule(schedule);
}

bool EnterProgramming(const ResetPulse& pulse) {
  EnterReset(pulse);
  // One run, so that a packing backend sends the instruction at once.
  SpiRun run;
  const int echo = run.ThirdByteAnswer(kProgrammingEnable1, kProgrammingEnable2, 0x00, 0x00);
  run.Run();
  return run.Answer(echo) == kProgrammingEnableEcho;
}

ChipClock ClockFromFuses(const Part& part, const ResetPulse& pulse) {
  const auto low = static_cast<uint8_t>(SpiReadInstruction(kReadFuseLow1, kReadFuseLow2, 0x00));
  // Nothing a failed cable read is a fuse.
  if (SpiPortFailed()) return ChipClock::Factory;
  return ClockFromLowFuse(part, low, pulse);
}

ChipClock ClockFromLowFuse(const Part& part, uint8_t lowFuse, const ResetPulse& pulse) {
  if (!SpiAssumeClockFromFuses(part, lowFuse)) return ChipClock::Factory;
  // A misread fuse byte, or an oscillator slower than its setting, would
  // spoil everything from here on: the echo at the new pace tells.
  SpiRun run;
  const int echo = run.ThirdByteAnswer(kProgrammingEnable1, kProgrammingEnable2, 0x00, 0x00);
  if (run.Run() && run.Answer(echo) == kProgrammingEnableEcho) return ChipClock::Fuses;
  SpiAssumeFactoryClock();
  EnterProgramming(pulse);
  return ChipClock::FellBack;
}

void LeaveProgramming() {
  LineSchedule schedule;
  schedule.Change(Line::Txd, false, 0);
  schedule.Change(Line::Dtr, false, 0, kApartNs);
  schedule.Change(Line::Rts, true, 0, kApartNs);
  PortRunSchedule(schedule);
  SpiAssumeFactoryClock();
}

}  // namespace korvane
