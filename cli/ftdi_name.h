// SPDX-License-Identifier: GPL-3.0-or-later
// An FT232R cable's name as --port takes it, checked before anything is
// opened, so that a slip in the name is a wrong call rather than a port that
// will not open.
#pragma once

#include <string>

namespace korvane::cli {

// Why `name` ("ftdi", "ftdi:SERIAL", "ftdi:BUS:ADDR", each optionally with
// ",ttl") is malformed, in the current language; "" when it is well formed.
std::string FtdiNameError(const std::string& name);

}  // namespace korvane::cli
