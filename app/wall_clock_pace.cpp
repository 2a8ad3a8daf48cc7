// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/wall_clock_pace.h"

#include <algorithm>

namespace korvane {

void WallClockPace::Keep(platform::Clock& clock, std::chrono::steady_clock::time_point now) {
  if (clock_ == &clock) {
    const auto passed = std::clamp<std::chrono::nanoseconds>(
        now - wallAtLast_, std::chrono::nanoseconds(0), longestStep_);
    const int64_t frequency = clock.Frequency();
    const int64_t ns = passed.count();
    const int64_t due = ticksAtLast_ + ns / 1'000'000'000 * frequency +
                        ns % 1'000'000'000 * frequency / 1'000'000'000;
    if (clock.Now() < due) clock.SpinUntil(due);
  }
  Start(clock, now);
}

void WallClockPace::Start(platform::Clock& clock, std::chrono::steady_clock::time_point now) {
  clock_ = &clock;
  ticksAtLast_ = clock.Now();
  wallAtLast_ = now;
}

}  // namespace korvane
