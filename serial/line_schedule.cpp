// SPDX-License-Identifier: GPL-3.0-or-later
// The schedule's own length, computed as a wire with free calls would run it.
#include "serial/line_schedule.h"

#include <algorithm>
#include <cmath>

namespace korvane {

int64_t LineSchedule::LengthNs() const {
  // A level set before the schedule began is held from its start, as the
  // serial layer counts a hold whose start it does not know.
  int64_t lineSet[3] = {0, 0, 0};
  int64_t anySet = 0;
  int64_t now = 0;
  for (const LineStep& step : steps_) {
    switch (step.kind) {
      case LineStep::Kind::Change: {
        const int index = static_cast<int>(step.line);
        now = std::max({now, lineSet[index] + static_cast<int64_t>(step.sameNs),
                        anySet + static_cast<int64_t>(step.anyNs)});
        lineSet[index] = now;
        anySet = now;
        break;
      }
      case LineStep::Kind::SampleMiso:
        now = std::max(now, anySet + static_cast<int64_t>(step.anyNs));
        break;
      case LineStep::Kind::Wait:
      case LineStep::Kind::Sleep:
        now += static_cast<int64_t>(std::ceil(step.ms * 1e6));
        break;
      case LineStep::Kind::StopUnlessByte:
        break;
    }
  }
  return now;
}

uint32_t LineSchedule::ShortestHoldNs() const {
  uint32_t shortest = 0;
  for (const LineStep& step : steps_) {
    if (step.kind != LineStep::Kind::Change || step.sameNs == 0) continue;
    if (shortest == 0 || step.sameNs < shortest) shortest = step.sameNs;
  }
  return shortest;
}

}  // namespace korvane
