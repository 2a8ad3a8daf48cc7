// SPDX-License-Identifier: GPL-3.0-or-later
// Nanosecond ticks that only a test's port calls and the waits on the clock
// move, keeping what was spun and slept.
#pragma once

#include <cstdint>
#include <vector>

#include "serial/platform.h"

namespace korvane::testing {

class NsClock final : public platform::Clock {
 public:
  int64_t Frequency() override { return 1'000'000'000; }
  int64_t Now() override { return now; }
  void SpinUntil(int64_t tick) override {
    if (tick <= now) return;
    spunNs += tick - now;
    now = tick;
  }
  void Sleep(uint32_t ms) override {
    sleeps.push_back(ms);
    now += int64_t{ms} * 1'000'000;
  }

  int64_t now = 7'000'000'000;  // any origin
  int64_t spunNs = 0;
  std::vector<uint32_t> sleeps;
};

}  // namespace korvane::testing
