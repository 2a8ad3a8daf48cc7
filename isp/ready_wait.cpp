// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/ready_wait.h"

#include <algorithm>

#include "isp/instructions.h"
#include "isp/spi.h"

namespace korvane {
namespace {

// A chip that has not finished ten times its data sheet's wait is not going to.
constexpr double kTimeoutFactor = 10;
constexpr double kLeastTimeoutMs = 50;
constexpr double kFixedMarginMs = 1;
// Where a part with no Poll RDY/BSY gives no wait either: what the ATmega8's
// fuse writes have always been given after the low byte.
constexpr double kNoWaitGivenMs = 10;

}  // namespace

double ReadyWait::TimeoutMs(uint32_t waitUs) {
  return std::max(kLeastTimeoutMs, kTimeoutFactor * waitUs / 1000.0);
}

double FixedWaitMs(uint32_t waitUs) {
  return waitUs == 0 ? kNoWaitGivenMs : waitUs / 1000.0 + kFixedMarginMs;
}

bool ReadyWait::After(uint32_t waitUs, double fixedMs) {
  if (!part_.pollRdyBsy) {
    job_.ClockDelay(fixedMs);
    return true;
  }
  // A poll is 32 SCK cycles. On a slow wire (USB-serial: about 1 ms per line
  // change) that is far longer than the write it would wait for, so there
  // the fixed wait is quicker; where the data sheet gives no wait, polling
  // is the only way to know.
  const double waitMs = waitUs / 1000.0;
  const auto pollTooSlow = [&] { return waitUs > 0 && pollMs_ > waitMs; };
  if (pollTooSlow()) {
    job_.ClockDelay(fixedMs);
    return true;
  }
  const double start = job_.ClockMs();
  const double timeoutMs = TimeoutMs(waitUs);
  for (;;) {
    const double before = job_.ClockMs();
    const int answer = SpiReadInstruction(job_, kPollReady1, kPollReady2, 0x00);
    if (pollMs_ < 0) pollMs_ = job_.ClockMs() - before;
    if ((answer & kPollBusyBit) == 0) return true;
    if (pollTooSlow()) {
      job_.ClockDelayUntil(start + fixedMs);
      return true;
    }
    if (job_.ClockMs() - start >= timeoutMs) return false;
  }
}

}  // namespace korvane
