// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for a write inside the chip to end: Poll RDY/BSY where the part
// has it, else the fixed wait the chip has always been given. One per job,
// since what a poll costs depends on the wire the job runs on.
#pragma once

#include <cstdint>

#include "isp/isp_job.h"
#include "parts/parts.h"

namespace korvane {

class ReadyWait {
 public:
  ReadyWait(IspJob& job, const Part& part) : job_(job), part_(part) {}

  // After a write the data sheet gives `waitUs` for (0: none given) and the
  // job `fixedMs` for. false when a polled chip still reports busy at the
  // time-out.
  bool After(uint32_t waitUs, double fixedMs);

  // Whether After polls. When it does not, a caller may end its own run with
  // the fixed wait instead: a backend that packs the run then spends part of
  // the wait clocking out the run's last samples.
  bool Polls() const { return part_.pollRdyBsy; }

  // The longest a polled chip may stay busy after a write of `waitUs`.
  static double TimeoutMs(uint32_t waitUs);

 private:
  IspJob& job_;
  const Part& part_;
  double pollMs_ = -1;  // what one poll took on this wire; -1 before the first
};

// The data sheet's wait with the margin the fixed waits have always had.
double FixedWaitMs(uint32_t waitUs);

}  // namespace korvane
