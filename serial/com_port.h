// SPDX-License-Identifier: GPL-3.0-or-later
// A serial port as the port, line and clock procedures see it: opened from a
// text or a name, its control lines, the schedules it runs, a time base that
// carries on across opens and closes, and what failed last. Each front end,
// job and test owns its own; nothing here throws or shows a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/line_schedule.h"
#include "serial/platform.h"
#include "serial/serial_port.h"
#include "serial/time_base.h"

namespace korvane {

class ComPort {
 public:
  // `clock` paces every port opened here whose backend brings no clock of
  // its own, and the time base while none is open; nullptr: the system's
  // counter. It must outlive this object.
  explicit ComPort(platform::Clock* clock = nullptr);
  ~ComPort();
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  // Opens the port named by a text such as "COM1:9600,N,8,1". Returns 1
  // when the device opened and its settings were applied, else 0. The
  // previous port is closed first. A settings text that does not parse
  // leaves the device's current settings in place.
  int PortOpen(const std::string& text);
  // The same for a port named as the port list and --port name it (a path,
  // "ftdi:A50285BI", a COM name, "sim") and a mode text such as "9600,N,8,1".
  int PortOpenNamed(const std::string& name, const std::string& modeText);
  void PortSetTimeouts(int ms);
  void PortClose();
  void PortWriteByte(int value);
  // 0..255, or -1 when no byte arrived within the read time-out.
  int PortReadByte();
  // Takes up to max bytes that have already arrived, without waiting;
  // returns how many (0 without a port or on a failure).
  size_t PortReadBytes(uint8_t* buffer, size_t max);
  void PortPurge();
  unsigned int PortBytesWaiting();

  // on = signal high at the target.
  void LineDtr(bool on);
  void LineRts(bool on);
  void LineTxd(bool on);
  // 1 when CTS is on; 0 when off or when the status cannot be read.
  int LineCts();

  // The level an output line was last set to on the open port: 1 on, 0
  // off, -1 unknown (no port, nothing set since the open, or the last
  // change failed). Lets a caller leave out a change that would not change
  // anything.
  int LineLevel(Line line);

  // Runs a line schedule on the open port. A backend that can run it as a
  // whole (the FTDI cable packs it into bit-bang samples) does so; on every
  // other one each change is one line call, and each hold is counted from
  // the moment its level was set, so the calls' own time is part of it and
  // only the rest is waited. Without a port every sample reads 0 and ok is
  // false. The levels set are what LineLevel reports afterwards, and the
  // holds carry over to the next schedule and to the direct Line calls.
  ScheduleResult PortRunSchedule(const LineSchedule& schedule);

  // The time base runs on the clock of the open port's backend, if it
  // brought one; otherwise on this object's clock. When an open or close
  // changes the clock, ClockMs carries on from the value it had, so it never
  // goes backwards.
  void ClockStart();
  double ClockMs() const;
  // Busy-waits until ClockMs() has advanced by at least ms.
  void ClockDelay(double ms) const;
  // Busy-waits until ClockMs() reads at least ms.
  void ClockDelayUntil(double ms) const;
  // Gives the processor away for about ms milliseconds (the one real pause
  // of the flash writer).
  void ClockSleep(uint32_t ms) const;

  // The device the last PortOpen resolved to, and the last platform failure
  // (op == "" when none since that open).
  std::string PortDevice() const;
  platform::Status PortLastError() const;
  // Why the last PortOpen failed, in the words of OsErrorText; "" when it
  // did not.
  std::string PortOpenErrorText() const;
  // Receive errors (overrun, framing, parity) counted on every port opened
  // here; a reopen does not reset them, so a caller keeps its own starting
  // point. `reported` says whether the open port's backend tells them at
  // all (false without a port).
  platform::ReceiveErrorCounts PortReceiveErrors();

  // Whether a port handle is currently usable.
  bool PortIsOpen() const;
  // The open port, for code that works on it directly; nullptr when none.
  SerialPort* Open() const { return port_.get(); }

 private:
  int OpenNamed(const std::string& name, const std::string& settingsText);
  const TimeBase& Time() const;
  ScheduleResult RunWithoutPort(const LineSchedule& schedule) const;

  platform::Clock* clock_;
  std::unique_ptr<SerialPort> port_;
  // The device the last open resolved to, and the last failure: the open's
  // own, or the port's once it is closed.
  std::string device_;
  platform::Status lastError_;
  // Receive errors of the ports closed so far.
  platform::ReceiveErrorCounts closedPortErrors_;
  // The time base while no port is open; an open port's carries on from
  // it, and it carries on from the port's at the close.
  TimeBase idleTime_;
  // A family backend's own words for why the last open failed.
  std::string openFailureText_;
};

}  // namespace korvane
