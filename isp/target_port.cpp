// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/target_port.h"

#include "serial/com_port.h"

namespace korvane {

int OpenTargetPort(ComPort& port, const std::string& name, const std::string& modeText) {
  // Any result other than 1 is turned into 0 here, so a caller sees just 0 or 1.
  if (port.PortOpenNamed(name, modeText) != 1) return 0;
  port.PortSetTimeouts(300);
  port.LineRts(true);
  port.ClockStart();
  return 1;
}

}  // namespace korvane
