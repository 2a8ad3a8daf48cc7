// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/target_port.h"

#include "serial/serial.h"

namespace korvane {

int OpenTargetPort(const std::string& name, const std::string& modeText) {
  if (PortOpenNamed(name, modeText) != 1) return 0;
  PortSetTimeouts(300);
  LineRts(true);
  ClockStart();
  return 1;
}

}  // namespace korvane
