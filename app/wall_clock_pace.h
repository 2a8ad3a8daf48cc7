// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps a simulated board's virtual clock moving with the wall clock, so
// that a program on it talks to the window as fast as a real chip would,
// whatever else the clock is used for in between.
#pragma once

#include <chrono>
#include <cstdint>

#include "serial/platform.h"

namespace korvane {

class WallClockPace {
 public:
  // A gap longer than `longestStep` (the window held up, or no call for a
  // while) moves the clock by that much only, as a real-time board drops
  // what it could not run.
  explicit WallClockPace(std::chrono::nanoseconds longestStep) : longestStep_(longestStep) {}

  // Moves `clock` on to where the wall time since the last call says it
  // should be, unless it got there by itself (the port's own operations
  // move it too). The first call on a clock only starts counting.
  void Keep(platform::Clock& clock, std::chrono::steady_clock::time_point now);
  // Starts counting from `now` without moving the clock.
  void Start(platform::Clock& clock, std::chrono::steady_clock::time_point now);

 private:
  std::chrono::nanoseconds longestStep_;
  const platform::Clock* clock_ = nullptr;
  int64_t ticksAtLast_ = 0;
  std::chrono::steady_clock::time_point wallAtLast_{};
};

}  // namespace korvane
