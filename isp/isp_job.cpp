// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/isp_job.h"

#include "serial/serial.h"
#include "serial/serial_port.h"

namespace korvane {

ScheduleResult IspJob::RunSchedule(const LineSchedule& schedule) const {
  return port != nullptr ? port->RunSchedule(schedule) : PortRunSchedule(schedule);
}
int IspJob::LineLevel(Line line) const {
  return port != nullptr ? port->LineLevel(line) : korvane::LineLevel(line);
}
void IspJob::LineDtr(bool on) const { port != nullptr ? port->LineDtr(on) : korvane::LineDtr(on); }
void IspJob::LineRts(bool on) const { port != nullptr ? port->LineRts(on) : korvane::LineRts(on); }
void IspJob::LineTxd(bool on) const { port != nullptr ? port->LineTxd(on) : korvane::LineTxd(on); }
void IspJob::ClockStart() const { port != nullptr ? port->ClockStart() : korvane::ClockStart(); }
double IspJob::ClockMs() const { return port != nullptr ? port->ClockMs() : korvane::ClockMs(); }
void IspJob::ClockDelay(double ms) const {
  port != nullptr ? port->ClockDelay(ms) : korvane::ClockDelay(ms);
}
void IspJob::ClockDelayUntil(double ms) const {
  port != nullptr ? port->ClockDelayUntil(ms) : korvane::ClockDelayUntil(ms);
}
void IspJob::ClockSleep(uint32_t ms) const {
  port != nullptr ? port->ClockSleep(ms) : korvane::ClockSleep(ms);
}

void IspJob::Purge() const { port != nullptr ? port->Purge() : PortPurge(); }

}  // namespace korvane
