// SPDX-License-Identifier: GPL-3.0-or-later
// Milliseconds on one clock, counted from ClockStart: what a port paces its
// lines by. It can move to another clock and carry on from the value it
// had, so that stamps its user keeps stay in the past.
#pragma once

#include <cstdint>

#include "serial/platform.h"

namespace korvane {

class TimeBase {
 public:
  explicit TimeBase(platform::Clock* clock);

  platform::Clock& Clock() const { return *clock_; }
  // Counts from 0 on the clock it runs on.
  void Start();
  // Whether Start has been called: before it every reading is 0.
  bool Runs() const { return msPerTick_ != 0.0; }
  double Ms() const;
  // Busy-waits until Ms() has advanced by at least ms.
  void Delay(double ms) const;
  // Busy-waits until Ms() reads at least ms.
  void DelayUntil(double ms) const;
  void Sleep(uint32_t ms) const;
  // Runs on `clock` from now on; a running count carries on from its value.
  void MoveTo(platform::Clock* clock);

 private:
  platform::Clock* clock_;
  double msPerTick_ = 0.0;  // 0 until Start, so Ms reads 0 before it
  int64_t origin_ = 0;
  double msAtOrigin_ = 0.0;  // what Ms read when the count moved to this clock
};

}  // namespace korvane
