// SPDX-License-Identifier: GPL-3.0-or-later
// Getting the target into and out of serial programming mode, shared by the
// commands that read and write it.
#pragma once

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
void EnterReset(const ResetPulse& pulse = ResetPulse{});

// EnterReset, then Programming Enable; true when the chip echoed in step.
bool EnterProgramming(const ResetPulse& pulse = ResetPulse{});

// RESET released (target runs) with SCK and MOSI low.
void LeaveProgramming();

}  // namespace korvane
