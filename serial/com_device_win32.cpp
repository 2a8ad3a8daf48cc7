// SPDX-License-Identifier: GPL-3.0-or-later
// Where a COM name lands on Windows when nothing overrides it: the device
// namespace, because CreateFileA finds COM10 and above only under that
// spelling (and COM1 to COM9 there just as well).
#include <string>

#include "serial/device_name.h"

namespace korvane {

std::string SystemComDevice(int n) { return "\\\\.\\COM" + std::to_string(n); }

}  // namespace korvane
