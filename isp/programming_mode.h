// Getting the target into and out of serial programming mode, shared by the
// commands that read and write it.
#pragma once

namespace korvane {

// Reset pulse that leaves the target held in reset with SCK and MOSI low,
// long enough for Programming Enable to follow.
void EnterReset();

// EnterReset, then Programming Enable; true when the chip echoed in step.
bool EnterProgramming();

// RESET released (target runs) with SCK and MOSI low.
void LeaveProgramming();

}  // namespace korvane
