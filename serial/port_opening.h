// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a port through the registry, with what a backend said about a
// failure kept apart, for ComPort's diagnostics. Internal to serial/.
#pragma once

#include <string>

#include "serial/platform.h"
#include "serial/serial_port.h"

namespace korvane {

// OpenSerialPort, with a family backend's own words for a failed open in
// *words. `clock` paces a port whose backend brings no clock of its own.
PortOpening OpenPort(const std::string& name, const std::string& modeText,
                     platform::Clock* clock, std::string* words);

// Why an open failed (or a call since), in our words: a backend's own
// first, then the system's error, then our own checks. "" when `status` is
// ok.
std::string OpenFailureText(const platform::Status& status, bool opened,
                            const std::string& words);

}  // namespace korvane
