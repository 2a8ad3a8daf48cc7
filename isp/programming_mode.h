// SPDX-License-Identifier: GPL-3.0-or-later
// Getting the target into and out of serial programming mode, and onto the
// pace its clock allows, shared by the commands that read and write it.
#pragma once

#include <cstdint>

#include "isp/isp_job.h"
#include "parts/parts.h"

namespace korvane {

// RESET low, high, then low again and held: a positive pulse after SCK is
// low puts the chip in step whatever SCK did before. Milliseconds.
struct ResetPulse {
  double lowMs = 50;
  double highMs = 50;
  double heldMs = 150;  // the chip wants 20 before Programming Enable
};

// Reset pulse that leaves the target held in reset with SCK and MOSI low,
// long enough for Programming Enable to follow.
void EnterReset(IspJob& job, const ResetPulse& pulse = ResetPulse{});

// EnterReset, then Programming Enable; true when the chip echoed in step.
bool EnterProgramming(IspJob& job, const ResetPulse& pulse = ResetPulse{});

// RESET released (target runs) with SCK and MOSI low.
void LeaveProgramming(IspJob& job);

// The pace a job settled on for the rest of its instructions.
enum class ChipClock {
  Factory,   // the fuses select no internal oscillator above the factory clock
  Fuses,     // that oscillator's own pace, and the chip echoed Programming Enable there
  FellBack,  // no echo at that pace: back at the factory hold, programming entered afresh
};

// For a job in programming mode with its part known: reads the low fuse and
// clocks an internal oscillator faster than the factory one by its
// frequency, once the chip has echoed Programming Enable at that pace. A
// chip that does not may have lost step: `pulse` then enters programming
// again at the factory hold, where the job carries on.
ChipClock ClockFromFuses(IspJob& job, const Part& part, const ResetPulse& pulse = ResetPulse{});
// The same for a job that has read the low fuse already.
ChipClock ClockFromLowFuse(IspJob& job, const Part& part, uint8_t lowFuse,
                           const ResetPulse& pulse = ResetPulse{});

}  // namespace korvane
