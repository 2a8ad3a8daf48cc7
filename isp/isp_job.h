// SPDX-License-Identifier: GPL-3.0-or-later
// What one programming job keeps between the instructions it sends: the
// link and its timing, the part it found, the page size it writes in, and
// whether the port failed under it. Each operation takes the job it runs
// on; the front end that owns the port makes the job.
#pragma once

#include <cstdint>

#include "parts/parts.h"
#include "serial/line_schedule.h"

namespace korvane {

class ComPort;

enum class SpiLink { Straightforward, Fast };

struct IspJob {
  // The port the job runs on; JobOn sets it, and it is never nullptr.
  ComPort* port = nullptr;

  // The port's operations the job uses.
  ScheduleResult RunSchedule(const LineSchedule& schedule) const;
  int LineLevel(Line line) const;
  void LineDtr(bool on) const;
  void LineRts(bool on) const;
  void LineTxd(bool on) const;
  void ClockStart() const;
  double ClockMs() const;
  void ClockDelay(double ms) const;
  void ClockDelayUntil(double ms) const;
  void ClockSleep(uint32_t ms) const;
  void Purge() const;

  SpiLink link = SpiLink::Fast;
  // The SCK hold and MOSI set-up now in use, in nanoseconds; the factory
  // clock's unless the fuses said otherwise since the last reset.
  uint32_t sckHoldNs = 0;
  uint32_t mosiSetupNs = 0;
  // A transfer failed on the port itself since the last reset pulse.
  bool portFailed = false;
  // The byte clocked in by the latest exchange.
  int lastSpiByte = 0;
  // The part asked for (nullptr: whatever the signature names), and the one
  // the latest job found.
  const Part* expectedPart = nullptr;
  const Part* currentPart = &kAtmega8;
  // Words per flash page of the part being written.
  int pageWords = 32;
  // Reused for every transfer: a whole job is thousands of them, each a few
  // dozen steps.
  LineSchedule transfer;
};

// A job on `port` with the factory clock's timing; the port must outlive it.
IspJob JobOn(ComPort& port);

}  // namespace korvane
