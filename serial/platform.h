// SPDX-License-Identifier: GPL-3.0-or-later
// The seam between the serial line layer and whatever stands behind a port:
// an operating-system device (POSIX termios, Win32 kernel32) or the simulated
// adapter with its ATmega8. Nothing above serial/ includes this header except
// code that provides or registers a backend (sim/, tests, front ends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "serial/line_schedule.h"

namespace korvane::platform {

// Outcome of one platform call. A failure keeps the operation's name and the
// OS error number from the point where it happened; the serial procedures
// above decide what a failure means for their caller.
struct Status {
  bool ok = true;
  int osError = 0;          // errno / GetLastError(), 0 when not from the OS
  const char* op = "";      // the call that failed, e.g. "tcsetattr"

  static Status Ok() { return {}; }
  static Status Fail(const char* what, int err) { return {false, err, what}; }
};

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OnePointFive, Two };

// The line settings a device is configured with. Opening always switches
// every kind of flow control off and puts DTR and RTS under program control,
// so those are not part of the record.
struct LineSettings {
  uint32_t baud = 9600;
  Parity parity = Parity::None;
  int dataBits = 8;
  StopBits stopBits = StopBits::One;
};

// The five time-outs, in milliseconds.
struct Timeouts {
  uint32_t readIntervalMs = 0;
  uint32_t readTotalMultiplierMs = 0;
  uint32_t readTotalConstantMs = 0;
  uint32_t writeTotalMultiplierMs = 0;
  uint32_t writeTotalConstantMs = 0;
};

// Receive errors a backend has seen. One that cannot tell leaves `reported`
// false and every count at zero.
struct ReceiveErrorCounts {
  bool reported = false;
  uint32_t overrun = 0;  // characters lost: the UART's or the driver's buffer was full
  uint32_t framing = 0;  // no stop bit where one belonged (a wrong rate, a break)
  uint32_t parity = 0;

  uint32_t Total() const { return overrun + framing + parity; }
  void Add(const ReceiveErrorCounts& more) {
    overrun += more.overrun;
    framing += more.framing;
    parity += more.parity;
  }
};

// The receive-error bits of the error mask Win32's ClearCommError hands out
// (CE_RXOVER, CE_OVERRUN, CE_RXPARITY, CE_FRAME), named here so that the
// decoding below is the same code on every system and tested on each.
inline constexpr uint32_t kCommRxOver = 0x0001;
inline constexpr uint32_t kCommOverrun = 0x0002;
inline constexpr uint32_t kCommRxParity = 0x0004;
inline constexpr uint32_t kCommFrame = 0x0008;
// The mask is one flag per kind since the last query, so each set flag
// counts as one error; every other bit is ignored.
ReceiveErrorCounts CountCommErrors(uint32_t mask);

// Codes of the escape function that drives the output lines.
enum class Escape { SetRts = 3, ClrRts = 4, SetDtr = 5, ClrDtr = 6, SetBreak = 8, ClrBreak = 9 };

// Modem status bits.
inline constexpr uint32_t kModemCtsOn = 0x10;
inline constexpr uint32_t kModemDsrOn = 0x20;
inline constexpr uint32_t kModemRingOn = 0x40;
inline constexpr uint32_t kModemRlsdOn = 0x80;

class Clock;

// One open device. Every method does exactly one thing and reports it.
class Port {
 public:
  virtual ~Port() = default;

  // Current line settings of the device.
  virtual Status GetSettings(LineSettings* settings) = 0;
  // Applies line settings, raw, with all flow control off, DTR and RTS off
  // afterwards and no break sent.
  virtual Status SetSettings(const LineSettings& settings) = 0;
  virtual Status SetTimeouts(const Timeouts& timeouts) = 0;
  // Sends one byte, waiting at most the write time-outs. *written tells
  // whether the byte went out.
  virtual Status WriteByte(uint8_t value, bool* written) = 0;
  // Receives one byte, waiting at most the read time-outs. *got tells whether
  // a byte arrived.
  virtual Status ReadByte(uint8_t* value, bool* got) = 0;
  // Takes up to `max` bytes that have already arrived, without waiting. The
  // plain form asks the queue and reads byte by byte; a backend that can
  // move a block at once does so.
  virtual Status ReadWaiting(uint8_t* buffer, size_t max, size_t* got) {
    *got = 0;
    uint32_t waiting = 0;
    if (Status s = InputQueue(&waiting); !s.ok) return s;
    while (*got < max && *got < waiting) {
      bool one = false;
      if (Status s = ReadByte(buffer + *got, &one); !s.ok || !one) return s;
      ++*got;
    }
    return Status::Ok();
  }
  virtual Status PurgeOutput() = 0;
  virtual Status PurgeInput() = 0;
  // Number of received bytes waiting in the input queue.
  virtual Status InputQueue(uint32_t* count) = 0;
  virtual Status EscapeFunction(Escape code) = 0;
  virtual Status ModemStatus(uint32_t* bits) = 0;
  // The receive errors since the last call (the first time: since the open).
  // The plain form is a backend that does not report them.
  virtual Status ReceiveErrors(ReceiveErrorCounts* counts) {
    *counts = ReceiveErrorCounts{};
    return Status::Ok();
  }
  // The clock this port's time runs on, where it brings one of its own (a
  // simulated board's); nullptr: the clock its opener runs ports on.
  virtual Clock* OwnClock() { return nullptr; }
  // Runs a whole line schedule in the backend's own way and fills *result
  // (which comes in empty). The plain form returns false: the serial layer
  // then runs it one line call per change through EscapeFunction and
  // ModemStatus. *status is the first failure of the run.
  virtual bool RunSchedule(const LineSchedule& schedule, ScheduleResult* result, Status* status) {
    (void)schedule;
    (void)result;
    (void)status;
    return false;
  }
};

// Opens an operating-system device exclusively, for reading and writing.
// Implemented once per OS (platform_posix.cpp, platform_win32.cpp).
std::unique_ptr<Port> OpenSystemDevice(const std::string& path, Status* status);

// A source of time. Ticks are counted from an arbitrary origin and never go
// backwards.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t Frequency() = 0;  // ticks per second
  virtual int64_t Now() = 0;
  // Busy-waits until Now() has reached `tick`; never sleeps or yields.
  virtual void SpinUntil(int64_t tick) = 0;
  // Gives the processor away for about `ms` milliseconds.
  virtual void Sleep(uint32_t ms) = 0;
};

// What the system's error number (errno on POSIX, GetLastError on Windows)
// means for the user, so that the message can say it in our words, and the
// system's own text for it. One definition per OS.
enum class ErrorKind { InUse, NoPermission, NotFound, NotSerial, Other };
ErrorKind KindOfError(int osError);
std::string SystemErrorText(int osError);
// What a user refused a serial device can do about it, in the current
// language; "" where the system has no such remedy to name.
std::string NoPermissionAdvice();

// The operating system's monotonic high-resolution counter.
Clock& SystemClock();

// A backend that answers for a device name instead of the operating system
// (the simulated adapter registers itself as "sim").
using PortFactory = std::function<std::unique_ptr<Port>(Status* status)>;

}  // namespace korvane::platform
