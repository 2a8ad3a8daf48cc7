// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/spi.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "serial/serial.h"

namespace korvane {
namespace {

constexpr uint32_t kFactoryHoldNs = static_cast<uint32_t>(kSckHoldMs * 1e6 + 0.5);
// MOSI is settled this long before the rising edge that samples it: the
// chip's one cycle of the factory clock and half a cycle more, as the SCK
// levels have. A hold overlaps the next line call, so a call whose change
// lands earlier in it than the call before takes that much off; the half
// cycle covers such calls up to half a microsecond.
constexpr uint32_t kFactorySetupNs = 1500;
constexpr uint32_t kFactoryClockHz = 1'000'000;
// The straightforward link reads MISO this long after the rising edge.
constexpr uint32_t kAfterRiseNs = 1000;

// One byte onto `schedule`; `mosi` is the level MOSI has there (-1 unknown).
void AppendByte(const IspJob& job, LineSchedule& schedule, int* mosi, uint8_t value, bool read) {
  const bool everyLine = job.link == SpiLink::Straightforward;
  for (unsigned mask = 0x80; mask != 0; mask >>= 1) {
    const int bit = (value & mask) != 0 ? 1 : 0;
    if (everyLine || *mosi != bit) {
      schedule.Change(Line::Dtr, bit == 1, 0);  // MOSI settles while SCK is low
      *mosi = bit;
    }
    schedule.Change(Line::Txd, true, job.sckHoldNs, job.mosiSetupNs);  // the chip samples MOSI
    // MISO is valid while SCK is high.
    if (everyLine) {
      schedule.SampleMiso(kAfterRiseNs);
    } else if (read) {
      schedule.SampleMiso();
    }
    schedule.Change(Line::Txd, false, job.sckHoldNs);  // the chip shifts out its next bit
  }
}

// The byte sampled from `from` on, first sample highest; 0 when the samples
// stop short of it.
uint8_t ByteAt(const std::vector<uint8_t>& miso, size_t from) {
  if (miso.size() < from + 8) return 0;
  unsigned value = 0;
  for (size_t i = from; i < from + 8; ++i) value = value * 2 + (miso[i] != 0 ? 1 : 0);
  return static_cast<uint8_t>(value);
}

uint8_t LastByte(const std::vector<uint8_t>& miso) {
  return miso.size() < 8 ? 0 : ByteAt(miso, miso.size() - 8);
}

// Sends `bytes`, reading MISO during the last one where `readLast`; returns
// that byte (what the straightforward link read during it otherwise).
int Transfer(IspJob& job, std::initializer_list<uint8_t> bytes, bool readLast) {
  LineSchedule& schedule = job.transfer;
  schedule.Clear();
  int mosi = job.LineLevel(Line::Dtr);
  size_t lastFrom = 0;
  size_t left = bytes.size();
  for (uint8_t value : bytes) {
    lastFrom = schedule.Samples();
    AppendByte(job, schedule, &mosi, value, --left == 0 && readLast);
  }
  const ScheduleResult result = job.RunSchedule(schedule);
  if (!result.ok) job.portFailed = true;
  const bool sampled = readLast || job.link == SpiLink::Straightforward;
  job.lastSpiByte = sampled ? ByteAt(result.miso, lastFrom) : 0;
  return job.lastSpiByte;
}

}  // namespace

IspJob JobOn(ComPort& port) {
  IspJob job;
  job.port = &port;
  job.sckHoldNs = kFactoryHoldNs;
  job.mosiSetupNs = kFactorySetupNs;
  return job;
}

void SpiAssumeFactoryClock(IspJob& job) {
  job.sckHoldNs = kFactoryHoldNs;
  job.mosiSetupNs = kFactorySetupNs;
}

bool SpiAssumeClockFromFuses(IspJob& job, const Part& part, uint8_t lowFuse) {
  const ClockSource source = SelectedClock(part, lowFuse);
  if (source.kind != ClockSource::Internal || source.hz <= kFactoryClockHz) {
    SpiAssumeFactoryClock(job);
    return false;
  }
  // The chip wants each level longer than two cycles (three from 12 MHz);
  // half a cycle more covers an oscillator that runs fast.
  const double cycleNs = 1e9 / source.hz;
  const double cycles = source.hz >= 12'000'000 ? 3.5 : 2.5;
  job.sckHoldNs = static_cast<uint32_t>(std::ceil(cycles * cycleNs));
  job.mosiSetupNs = static_cast<uint32_t>(std::ceil(1.5 * cycleNs));
  return job.sckHoldNs < kFactoryHoldNs;
}

void SpiExchange(IspJob& job, uint8_t value) { Transfer(job, {value}, true); }

void SpiSend(IspJob& job, uint8_t value) { Transfer(job, {value}, false); }

void SpiSendInstruction(IspJob& job, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  Transfer(job, {b1, b2, b3, b4}, false);
}

int SpiReadInstruction(IspJob& job, uint8_t b1, uint8_t b2, uint8_t b3) {
  return Transfer(job, {b1, b2, b3, 0x00}, true);
}

void SpiRun::Byte(uint8_t value, bool read) {
  if (!started_) {
    mosi_ = job_.LineLevel(Line::Dtr);
    started_ = true;
  }
  AppendByte(job_, schedule_, &mosi_, value, read);
  lastByteRead_ = read || job_.link == SpiLink::Straightforward;
}

void SpiRun::Instruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  for (uint8_t value : {b1, b2, b3, b4}) Byte(value, false);
}

int SpiRun::Read(uint8_t b1, uint8_t b2, uint8_t b3) {
  for (uint8_t value : {b1, b2, b3}) Byte(value, false);
  answerAt_.push_back(schedule_.Samples());
  Byte(0x00, true);
  return static_cast<int>(answerAt_.size()) - 1;
}

int SpiRun::ThirdByteAnswer(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  Byte(b1, false);
  Byte(b2, false);
  answerAt_.push_back(schedule_.Samples());
  Byte(b3, true);
  Byte(b4, false);
  return static_cast<int>(answerAt_.size()) - 1;
}

int SpiRun::ReadExpect(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t expected) {
  const int index = Read(b1, b2, b3);
  schedule_.StopUnlessByte(expected);
  return index;
}

bool SpiRun::Run() {
  if (schedule_.Empty()) return true;
  ScheduleResult result = job_.RunSchedule(schedule_);
  if (!result.ok) job_.portFailed = true;
  miso_ = std::move(result.miso);
  // A run that stopped did so right after a read.
  job_.lastSpiByte = lastByteRead_ || result.stopped ? LastByte(miso_) : 0;
  return result.ok;
}

uint8_t SpiRun::Answer(int index) const {
  if (index < 0 || index >= Reads()) return 0;
  return ByteAt(miso_, answerAt_[static_cast<size_t>(index)]);
}

}  // namespace korvane
