// SPDX-License-Identifier: GPL-3.0-or-later
// Where a COM name lands on POSIX when nothing overrides it: the serial tty
// with the same position, which POSIX counts from zero.
#include <string>

#include "serial/device_name.h"

namespace korvane {

std::string SystemComDevice(int n) { return "/dev/ttyS" + std::to_string(n - 1); }

}  // namespace korvane
