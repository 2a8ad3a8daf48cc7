// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/time_base.h"

#include <cmath>
#include <limits>

namespace korvane {

TimeBase::TimeBase(platform::Clock* clock) : clock_(clock) {}

void TimeBase::Start() {
  const int64_t frequency = clock_->Frequency();
  msPerTick_ = frequency > 0 ? 1000.0 / static_cast<double>(frequency) : 0.0;
  origin_ = clock_->Now();
  msAtOrigin_ = 0.0;
}

double TimeBase::Ms() const {
  if (msPerTick_ == 0.0) return 0.0;
  return msAtOrigin_ + static_cast<double>(clock_->Now() - origin_) * msPerTick_;
}

void TimeBase::Delay(double ms) const {
  const int64_t start = clock_->Now();
  const int64_t frequency = clock_->Frequency();
  // Rounding up keeps the promise of "at least ms" on coarse counters.
  double ticks = 0.0;
  if (ms > 0.0 && frequency > 0) ticks = std::ceil(ms * static_cast<double>(frequency) / 1000.0);
  const double room = static_cast<double>(std::numeric_limits<int64_t>::max() - start);
  const int64_t target =
      ticks >= room ? std::numeric_limits<int64_t>::max() : start + static_cast<int64_t>(ticks);
  clock_->SpinUntil(target);
}

void TimeBase::DelayUntil(double ms) const {
  if (msPerTick_ == 0.0 || !(ms > msAtOrigin_)) return;
  // A time made of a Ms stamp and a hold lies a rounding error above the
  // tick it means; rounding that up would make every such level a tick long.
  // The slack (a few dozen ulps) is far below a tick for any run's length.
  constexpr double kRoundingSlack = 1e-14;
  const double exact = (ms - msAtOrigin_) / msPerTick_;
  const double ticks = std::ceil(exact - exact * kRoundingSlack);
  const double room = static_cast<double>(std::numeric_limits<int64_t>::max() - origin_);
  clock_->SpinUntil(ticks >= room ? std::numeric_limits<int64_t>::max()
                                  : origin_ + static_cast<int64_t>(ticks));
}

void TimeBase::Sleep(uint32_t ms) const { clock_->Sleep(ms); }

void TimeBase::MoveTo(platform::Clock* clock) {
  if (clock == clock_) return;
  const bool started = Runs();
  const double carried = Ms();
  clock_ = clock;
  if (started) {
    Start();
    msAtOrigin_ = carried;
  }
}

}  // namespace korvane
