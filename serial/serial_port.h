// SPDX-License-Identifier: GPL-3.0-or-later
// One open serial port as an object: the backend it owns, the levels its
// output lines were last set to and when, what its line calls cost, its
// time base and the receive errors it has seen. Closing it is its
// destructor. Nothing here throws; failures are kept as LastError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/line_schedule.h"
#include "serial/platform.h"
#include "serial/time_base.h"

namespace korvane {

class SerialPort {
 public:
  // Takes over `backend`, opened for `device`. Its time runs on the
  // backend's own clock, else on `clock`.
  SerialPort(std::unique_ptr<platform::Port> backend, std::string device, platform::Clock* clock);
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  const std::string& Device() const { return device_; }

  // Reads the device's settings, changes them as `modeText` says ("9600,N,8,1";
  // one that does not parse changes nothing) and applies them. False when
  // the device refused them.
  bool Configure(const std::string& modeText);
  void SetTimeouts(int ms);

  void WriteByte(int value);
  // 0..255, or -1 when no byte arrived within the read time-out.
  int ReadByte();
  // Takes up to max bytes that have already arrived, without waiting.
  size_t ReadBytes(uint8_t* buffer, size_t max);
  void Purge();
  unsigned int BytesWaiting();

  // on = signal high at the target.
  void LineDtr(bool on) { SendEscape(Line::Dtr, on); }
  void LineRts(bool on) { SendEscape(Line::Rts, on); }
  void LineTxd(bool on) { SendEscape(Line::Txd, on); }
  // 1 when CTS is on; 0 when off or when the status cannot be read.
  int LineCts();
  // 1 on, 0 off, -1 unknown (nothing set since the open, or the change failed).
  int LineLevel(Line line) const { return lineLevels_[static_cast<int>(line)]; }

  // Runs a line schedule: whole, where the backend can; else one line call
  // per change, each hold counted from the moment its level was set and
  // waited only up to the shortest call measured before its end.
  ScheduleResult RunSchedule(const LineSchedule& schedule);

  void ClockStart();
  double ClockMs() const { return time_.Ms(); }
  void ClockDelay(double ms) const { time_.Delay(ms); }
  void ClockDelayUntil(double ms) const { time_.DelayUntil(ms); }
  void ClockSleep(uint32_t ms) const { time_.Sleep(ms); }
  const TimeBase& Time() const { return time_; }
  // Carries on from `other`'s count, on this port's clock.
  void ContinueFrom(const TimeBase& other);

  // Receive errors since the open; `reported` tells whether the backend
  // reports them at all.
  platform::ReceiveErrorCounts ReceiveErrors();

  // The last failure of a platform call (op == "" when none since the open).
  const platform::Status& LastError() const { return lastError_; }
  // Keeps a failure for LastError and tells whether the call succeeded.
  bool Note(const platform::Status& status);

 private:
  void SendEscape(Line line, bool on);
  int ReadCts(bool* read);
  ScheduleResult RunByCalls(const LineSchedule& schedule);
  void ForgetLineTimes();
  void Shortest(double* kept, double measured, bool* first) const;

  std::unique_ptr<platform::Port> backend_;
  std::string device_;
  TimeBase time_;
  platform::Status lastError_;

  int lineLevels_[3] = {-1, -1, -1};
  // When each output line's level was last set (ClockMs at the end of the
  // call that set it), and when any of them was; kUnknownMs until the first
  // change since the open or the time base's restart. A hold whose start is
  // unknown is counted from now.
  static constexpr double kUnknownMs = -1.0;
  double lineSetMs_[3] = {kUnknownMs, kUnknownMs, kUnknownMs};
  double anyLineSetMs_ = kUnknownMs;
  // The shortest time one escape call and one modem-status read have taken
  // (0 until measured). A hold is waited only up to this much before its
  // end, so that the next call, taking at least as long, lands its change no
  // sooner after the one before than the hold: at the same place in both
  // calls, wherever in the call the device makes it.
  double escapeCallMs_ = 0.0;
  double modemCallMs_ = 0.0;
  bool escapeUnmeasured_ = true;
  bool modemUnmeasured_ = true;
  // What reading the time base itself adds to a measured call: a call is
  // never taken for longer than it was.
  double clockReadMs_ = 0.0;

  platform::ReceiveErrorCounts receiveErrors_;
  bool receiveErrorsReported_ = false;
};

// What opening a port by name came to.
struct PortOpening {
  std::string device;                // what the name stands for; "" for no port name
  std::unique_ptr<SerialPort> port;  // nullptr when no device opened
  bool applied = false;              // the line settings were taken
  platform::Status status;           // the first failure; ok when none
  // Why it failed, in the chosen language (our reason, then the system's
  // own text); "" when the port opened with its settings.
  std::string reason;
};
// Opens the port a user named: a COM name ("COM3", "\\.\COM12", mapped
// through PortMapDevice or $KORVANE_COM<n>), a device path, or a name a
// backend is registered for ("sim", "ftdi:SERIAL,ttl"), with `modeText`
// ("9600,N,8,1") applied and the read and write time-outs at 300 ms. The
// port's time base is not started yet; it runs on the backend's own clock,
// else on `clock` (nullptr: the system's counter).
PortOpening OpenSerialPort(const std::string& name, const std::string& modeText,
                           platform::Clock* clock = nullptr);

}  // namespace korvane
