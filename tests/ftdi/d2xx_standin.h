// SPDX-License-Identifier: GPL-3.0-or-later
// What our stand-in ftd2xx.dll offers tests beyond the D2XX calls: its
// simulated chip's clock, counts and memories, and a fresh start from the
// environment. Product code never looks for these.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The USB transfers the FT232R model behind the calls has made (as
// ModelCounters counts them), and what the chip behind it saw.
struct KorvaneStandInCount {
  uint64_t writes, reads, samples, other;
  uint64_t violations, instructions, sckEdges;
};

using KorvaneStandInRestartFn = int (*)(char* error, size_t size);
using KorvaneStandInNowNsFn = int64_t (*)();
using KorvaneStandInSpinUntilNsFn = void (*)(int64_t ns);
using KorvaneStandInSleepMsFn = void (*)(uint32_t ms);
using KorvaneStandInCountFn = void (*)(KorvaneStandInCount* count);
using KorvaneStandInResetCountFn = void (*)();
using KorvaneStandInRunningFn = int (*)();
using KorvaneStandInChipFileFn = size_t (*)(char* buffer, size_t size);

// KorvaneStandInRestart: closes nothing (every handle must be closed), saves
// the chip to its file if it has one, and starts again from the environment;
// 0 when that worked, else -1 with the reason in `error`.
// KorvaneStandInNowNs, _SpinUntilNs, _SleepMs: the simulated clock, in ns
// since the start; on a virtual clock SpinUntilNs and SleepMs move it on.
// KorvaneStandInRunning: 1 when the chip is powered with RESET high.
// KorvaneStandInChipFile: the chip's memories as a chip file holds them;
// the size needed, whatever `size` is.
}
