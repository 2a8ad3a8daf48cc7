// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated chip's own program, run on simavr's core of the part while
// RESET is released: its USART joined to the adapter's data lines, its time
// kept on the simulator's scale. One runner per board. One definition per
// build: avr_target.cpp over simavr, avr_target_none.cpp where there is no
// core (Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "i18n/result.h"
#include "parts/parts.h"
#include "serial/platform.h"

namespace korvane::sim::avr_target {

struct RunLimits {
  int64_t hostBudgetNs = -1;  // host time one call may take; < 0: as long as it takes
  bool stopAtSend = false;    // return as soon as the program has sent a byte
};
struct RunResult {
  int64_t reachedNs = 0;       // the program's time when the call returned
  bool fellBehind = false;     // the budget ran out before atNs
  bool eepromChanged = false;  // the program wrote its EEPROM
  uint64_t sendsIgnored = 0;   // UDR written while the transmitter had no room
  uint64_t framingErrors = 0;  // frames from the port the receiver could not take
};

// One board's program. Its cores (one per part it was asked about) stay with
// it for every run, set back to their reset state each time. Runners of
// different boards share nothing and may run in different threads at once.
class Runner {
 public:
  // Making a core touches what the whole process shares (its standard
  // output, simavr's one logger): runners that may make theirs in different
  // threads are given one lock for it. Without one, this runner's own calls
  // must not overlap another runner's core making.
  explicit Runner(std::shared_ptr<std::mutex> coreMaking = nullptr);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Whether this build and the part have an AVR core to run.
  bool Available(const Part& part);

  // Where the program's bytes go: each with the time (ns) its stop bit is
  // through. Called from inside Run.
  void OnSent(std::function<void(int64_t atNs, uint8_t value)> sent);

  // A fresh core of the part with this flash image and EEPROM, from address
  // 0 at cpuHz, its time starting at nowNs. The EEPROM span stays the
  // program's until Stop: what the program writes there is copied back after
  // each Run. Fails with the reason in the current language (the image does
  // not fit, no core), and nothing runs then.
  Result Start(const Part& part, std::span<const uint8_t> flash, std::span<uint8_t> eeprom,
               uint32_t cpuHz, int64_t nowNs);
  void Stop();
  bool Active() const;

  // Runs the program until its time reaches atNs (or a limit says stop). A
  // program that has crashed or sleeps for good only has its clock moved on.
  RunResult Run(int64_t atNs, const RunLimits& limits = {});
  // Moves the program's time on to nowNs without running it, when the host
  // could not keep up: the program lost that time, as if paused.
  void Slip(int64_t nowNs);

  // A byte from the port whose frame starts at startNs, in the port's line
  // settings; it reaches the program's receiver at the end of its frame when
  // the frame matches the receiver's rate (within the data sheet's
  // tolerance) and format, else the receiver sees a framing error (RunResult).
  void Hear(uint8_t value, int64_t startNs, const platform::LineSettings& port);

  // Whether a port with these settings can read the program's frames: the
  // same rate within the receiver's tolerance, and the same format. A PC's
  // UART fails on a wrong rate as the chip's own receiver does.
  bool PortReadsProgramFrames(const platform::LineSettings& port) const;

  // Cycles run since Start; after Stop, those of the last run.
  uint64_t Cycles() const;

  // What the build's implementation keeps; its own file defines it.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace korvane::sim::avr_target
