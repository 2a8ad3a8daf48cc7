// SPDX-License-Identifier: GPL-3.0-or-later
// A software SPI master on the adapter's lines: DTR drives MOSI, TXD through
// the break condition drives SCK, CTS reads MISO. Mode 0, most significant
// bit first. Two links drive the same bits: the straightforward one sets
// every line for every bit and reads MISO for every bit; the fast one leaves
// out line changes that change nothing and MISO reads nobody looks at.
// Every transfer is one line schedule, run by whichever backend the port has.
#pragma once

#include <cstdint>
#include <vector>

#include "isp/isp_job.h"
#include "parts/parts.h"
#include "serial/line_schedule.h"

namespace korvane {

// Each SCK level is held at least this long from the moment it was set: more
// than two cycles of the chip's slowest (factory 1 MHz) clock.
inline constexpr double kSckHoldMs = 0.0025;

// The holds every job starts with: the chip may run at its factory 1 MHz.
void SpiAssumeFactoryClock(IspJob& job);
// The fuses in effect since the last reset, as just read: an internal clock
// faster than the factory one shortens the holds (2.5 of its cycles) until
// the next SpiAssumeFactoryClock. Anything else keeps the factory holds.
// true when the holds are shorter now.
bool SpiAssumeClockFromFuses(IspJob& job, const Part& part, uint8_t lowFuse);

// Clocks `value` out on MOSI and keeps the eight bits read from MISO in the
// job's lastSpiByte.
void SpiExchange(IspJob& job, uint8_t value);
// Clocks `value` out where nobody reads what comes back. The fast link does
// not read MISO then, and lastSpiByte is 0 afterwards.
void SpiSend(IspJob& job, uint8_t value);
// A four-byte instruction whose answer is not looked at.
void SpiSendInstruction(IspJob& job, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
// A read instruction: three bytes out, then the answer clocked in during
// the fourth (which sends 0x00).
int SpiReadInstruction(IspJob& job, uint8_t b1, uint8_t b2, uint8_t b3);

// Instructions collected and sent as one schedule, so that a backend that
// packs line states can send a whole page at once. The chip sees exactly
// what the same SpiSendInstruction and SpiReadInstruction calls would give
// it, and the job's lastSpiByte afterwards is what they would have left. A
// run is sent once.
class SpiRun {
 public:
  explicit SpiRun(IspJob& job) : job_(job) {}

  void Instruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
  // Returns the index of its answer.
  int Read(uint8_t b1, uint8_t b2, uint8_t b3);
  // A read after which a backend that can tell in time ends the run when the
  // answer differs from `expected` (the instructions after it are not sent).
  int ReadExpect(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t expected);
  // An instruction whose answer comes during its third byte (Programming
  // Enable echoes its second byte there). Returns the index of that answer.
  int ThirdByteAnswer(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);

  // A wait at this point of the run, counted from its last change.
  void Wait(double ms) { schedule_.Wait(ms); }

  // false when the port failed.
  bool Run();
  // 0 where no answer came (a failed port, or a run ended early), as a
  // failed MISO read counts.
  uint8_t Answer(int index) const;
  int Reads() const { return static_cast<int>(answerAt_.size()); }

 private:
  void Byte(uint8_t value, bool read);

  IspJob& job_;
  LineSchedule schedule_;
  bool started_ = false;
  int mosi_ = -1;                 // MOSI as the schedule leaves it; -1 unknown
  std::vector<size_t> answerAt_;  // the first sample of each answer
  bool lastByteRead_ = false;
  std::vector<uint8_t> miso_;
};

}  // namespace korvane
