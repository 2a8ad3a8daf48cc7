// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/isp_job.h"

#include "serial/com_port.h"

namespace korvane {

// Each port operation of a job goes straight to the ComPort behind `port`, with arguments and
// result unchanged. The bodies are here because the header only forward-declares ComPort. None
// checks the pointer, so `port` must be set before the first call.
ScheduleResult IspJob::RunSchedule(const LineSchedule& schedule) const {
  return port->PortRunSchedule(schedule);
}
int IspJob::LineLevel(Line line) const { return port->LineLevel(line); }
void IspJob::LineDtr(bool on) const { port->LineDtr(on); }
void IspJob::LineRts(bool on) const { port->LineRts(on); }
void IspJob::LineTxd(bool on) const { port->LineTxd(on); }
void IspJob::ClockStart() const { port->ClockStart(); }
double IspJob::ClockMs() const { return port->ClockMs(); }
void IspJob::ClockDelay(double ms) const { port->ClockDelay(ms); }
void IspJob::ClockDelayUntil(double ms) const { port->ClockDelayUntil(ms); }
void IspJob::ClockSleep(uint32_t ms) const { port->ClockSleep(ms); }

void IspJob::Purge() const { port->PortPurge(); }

}  // namespace korvane
