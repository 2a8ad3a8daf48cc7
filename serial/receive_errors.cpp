// SPDX-License-Identifier: GPL-3.0-or-later
// Win32's receive-error mask as counts. Kept free of system headers so that
// the decoding is tested on every system, not only under Windows.
#include <cstdint>

#include "serial/platform.h"

namespace korvane::platform {

ReceiveErrorCounts CountCommErrors(uint32_t mask) {
  ReceiveErrorCounts counts;
  counts.reported = true;
  // A full input buffer and a UART overrun both lose characters.
  counts.overrun = ((mask & kCommRxOver) != 0 ? 1 : 0) + ((mask & kCommOverrun) != 0 ? 1 : 0);
  counts.framing = (mask & kCommFrame) != 0 ? 1 : 0;
  counts.parity = (mask & kCommRxParity) != 0 ? 1 : 0;
  return counts;
}

}  // namespace korvane::platform
