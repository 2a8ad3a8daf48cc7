// SPDX-License-Identifier: GPL-3.0-or-later
// A transfer on the adapter's output lines described as data: the line
// changes in order, each with the least time its level or the one before
// must hold, the points where the input line (CTS) is sampled, and the waits.
// isp/ builds them, a backend runs them; neither knows the other's side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// The output lines, on = high at the target.
enum class Line { Dtr, Rts, Txd };

struct LineStep {
  enum class Kind : uint8_t {
    Change,          // set `line` to `on`
    SampleMiso,      // read the input line
    Wait,            // busy-wait `ms`, counted from the end of the step before
    Sleep,           // give the processor away for `ms` (whole milliseconds)
    StopUnlessByte,  // the last eight samples, first one highest, must read `expected`
  };
  Kind kind = Kind::Change;
  Line line = Line::Dtr;
  bool on = false;
  // Change: at least this long after this line's own previous change (the
  // old level's hold).
  uint32_t sameNs = 0;
  // Change: at least this long after the previous change of any line.
  // SampleMiso: at least this long after the previous change of any line.
  uint32_t anyNs = 0;
  double ms = 0.0;
  uint8_t expected = 0;
};

// Append-only; Clear keeps the capacity so that a builder can reuse one.
class LineSchedule {
 public:
  void Change(Line line, bool on, uint32_t sameNs, uint32_t anyNs = 0) {
    LineStep step;
    step.kind = LineStep::Kind::Change;
    step.line = line;
    step.on = on;
    step.sameNs = sameNs;
    step.anyNs = anyNs;
    steps_.push_back(step);
  }
  void SampleMiso(uint32_t afterNs = 0) {
    LineStep step;
    step.kind = LineStep::Kind::SampleMiso;
    step.anyNs = afterNs;
    steps_.push_back(step);
    ++samples_;
  }
  void Wait(double ms) {
    LineStep step;
    step.kind = LineStep::Kind::Wait;
    step.ms = ms;
    steps_.push_back(step);
  }
  void Sleep(uint32_t ms) {
    LineStep step;
    step.kind = LineStep::Kind::Sleep;
    step.ms = ms;
    steps_.push_back(step);
  }
  // Ends the run early, on every backend that can tell in time, when the
  // byte just sampled differs (a verify stops at its first difference).
  void StopUnlessByte(uint8_t expected) {
    LineStep step;
    step.kind = LineStep::Kind::StopUnlessByte;
    step.expected = expected;
    steps_.push_back(step);
  }

  void Clear() {
    steps_.clear();
    samples_ = 0;
  }
  bool Empty() const { return steps_.empty(); }
  const std::vector<LineStep>& Steps() const { return steps_; }
  size_t Samples() const { return samples_; }

  // How long the schedule takes on a wire whose calls cost nothing: every
  // hold and wait exactly as asked, nothing else.
  int64_t LengthNs() const;
  // The shortest non-zero `sameNs` of any change (0 when none): how fast a
  // sampling backend must be clocked to keep to the schedule exactly.
  uint32_t ShortestHoldNs() const;

 private:
  std::vector<LineStep> steps_;
  size_t samples_ = 0;
};

// What running a schedule gave.
struct ScheduleResult {
  // One entry per SampleMiso that ran, 1 = CTS on; a read that failed counts
  // as 0, like LineCts.
  std::vector<uint8_t> miso;
  // A StopUnlessByte ended the run.
  bool stopped = false;
  // Every call of the run succeeded. A failure stays in PortLastError too.
  bool ok = true;
};

}  // namespace korvane
