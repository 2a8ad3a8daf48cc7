// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/serial_port.h"

#include <algorithm>
#include <utility>

#include "serial/serial.h"

namespace korvane {
namespace {

using platform::Escape;
using platform::Status;

// Per-byte allowances: a read never waits long between bytes, a write gets
// room for a byte at the slowest rates.
constexpr uint32_t kReadIntervalMs = 1;
constexpr uint32_t kReadPerByteMs = 1;
constexpr uint32_t kWritePerByteMs = 10;

constexpr double kMsPerNs = 1e-6;

// The last eight samples, the first of them the highest bit; fewer than
// eight count as 0 bits in front.
uint8_t LastByteOf(const std::vector<uint8_t>& samples) {
  unsigned value = 0;
  const size_t from = samples.size() > 8 ? samples.size() - 8 : 0;
  for (size_t i = from; i < samples.size(); ++i) value = value * 2 + (samples[i] != 0 ? 1 : 0);
  return static_cast<uint8_t>(value);
}

// The start of a hold, or now when it is not known or lies ahead (a time
// base restarted since).
double HoldStart(double at, double now) { return at < 0.0 || at > now ? now : at; }

// The least two stamps in a row differ by: what a measured call carries on
// top of its own time.
double MeasureClockRead(const TimeBase& time) {
  constexpr int kTries = 16;
  double least = 0.0;
  for (int i = 0; i < kTries; ++i) {
    const double first = time.Ms();
    const double gap = time.Ms() - first;
    if (i == 0 || gap < least) least = gap;
  }
  return std::max(least, 0.0);
}

}  // namespace

SerialPort::SerialPort(std::unique_ptr<platform::Port> backend, std::string device,
                       platform::Clock* clock)
    : backend_(std::move(backend)),
      device_(std::move(device)),
      time_(backend_->OwnClock() != nullptr ? backend_->OwnClock() : clock) {}

bool SerialPort::Note(const Status& status) {
  if (!status.ok) lastError_ = status;
  return status.ok;
}

bool SerialPort::Configure(const std::string& modeText) {
  platform::LineSettings settings;
  Note(backend_->GetSettings(&settings));
  // A settings text that does not parse keeps what the device had; that is
  // the caller's mistake to see in the line's behaviour, not an open error.
  ParseModeText(modeText, &settings);
  return Note(backend_->SetSettings(settings));
}

void SerialPort::SetTimeouts(int ms) {
  const uint32_t total = ms > 0 ? static_cast<uint32_t>(ms) : 0;
  platform::Timeouts timeouts;
  timeouts.readIntervalMs = kReadIntervalMs;
  timeouts.readTotalMultiplierMs = kReadPerByteMs;
  timeouts.readTotalConstantMs = total;
  timeouts.writeTotalMultiplierMs = kWritePerByteMs;
  timeouts.writeTotalConstantMs = total;
  Note(backend_->SetTimeouts(timeouts));
}

void SerialPort::WriteByte(int value) {
  bool written = false;
  Note(backend_->WriteByte(static_cast<uint8_t>(value & 0xFF), &written));
}

int SerialPort::ReadByte() {
  uint8_t value = 0;
  bool got = false;
  if (!Note(backend_->ReadByte(&value, &got)) || !got) return -1;
  return value;
}

size_t SerialPort::ReadBytes(uint8_t* buffer, size_t max) {
  if (max == 0) return 0;
  size_t got = 0;
  if (!Note(backend_->ReadWaiting(buffer, max, &got))) return 0;
  return got;
}

void SerialPort::Purge() {
  // Output first: bytes still leaving could otherwise provoke answers that
  // land in the freshly emptied input.
  Note(backend_->PurgeOutput());
  Note(backend_->PurgeInput());
}

unsigned int SerialPort::BytesWaiting() {
  uint32_t count = 0;
  if (!Note(backend_->InputQueue(&count))) return 0;
  return count;
}

void SerialPort::ForgetLineTimes() {
  for (double& at : lineSetMs_) at = kUnknownMs;
  anyLineSetMs_ = kUnknownMs;
}

// Shortest call seen so far; the first measurement sets it.
void SerialPort::Shortest(double* kept, double measured, bool* first) const {
  measured -= clockReadMs_;
  if (measured < 0.0) measured = 0.0;
  if (*first || measured < *kept) *kept = measured;
  *first = false;
}

void SerialPort::SendEscape(Line line, bool on) {
  static constexpr Escape kOn[] = {Escape::SetDtr, Escape::SetRts, Escape::SetBreak};
  static constexpr Escape kOff[] = {Escape::ClrDtr, Escape::ClrRts, Escape::ClrBreak};
  const int index = static_cast<int>(line);
  const double before = ClockMs();
  const bool ok = Note(backend_->EscapeFunction(on ? kOn[index] : kOff[index]));
  const double after = ClockMs();
  // Only a call that moved the line counts: a driver may return at once from
  // one that has nothing to do, and that would shorten every hold after it.
  // Before ClockStart every stamp reads 0, and a call would look free.
  const bool moved = lineLevels_[index] == (on ? 0 : 1);
  if (ok && moved && time_.Runs()) Shortest(&escapeCallMs_, after - before, &escapeUnmeasured_);
  lineLevels_[index] = ok ? (on ? 1 : 0) : -1;
  lineSetMs_[index] = after;
  anyLineSetMs_ = after;
}

int SerialPort::ReadCts(bool* read) {
  *read = false;
  uint32_t bits = 0;
  if (!Note(backend_->ModemStatus(&bits))) return 0;
  *read = true;
  return (bits & platform::kModemCtsOn) != 0 ? 1 : 0;
}

int SerialPort::LineCts() {
  bool read = false;
  return ReadCts(&read);
}

ScheduleResult SerialPort::RunSchedule(const LineSchedule& schedule) {
  ScheduleResult result;
  Status status;
  if (!backend_->RunSchedule(schedule, &result, &status)) return RunByCalls(schedule);
  result.ok = Note(status);
  // The levels the schedule leaves, as LineLevel would have them after the
  // same changes made one by one.
  const double now = ClockMs();
  for (const LineStep& step : schedule.Steps()) {
    if (step.kind != LineStep::Kind::Change) continue;
    const int index = static_cast<int>(step.line);
    lineLevels_[index] = result.ok ? (step.on ? 1 : 0) : -1;
    lineSetMs_[index] = now;
    anyLineSetMs_ = now;
  }
  return result;
}

// One line call per change; see RunSchedule.
ScheduleResult SerialPort::RunByCalls(const LineSchedule& schedule) {
  ScheduleResult result;
  result.miso.reserve(schedule.Samples());
  const Status errorsBefore = lastError_;
  lastError_ = Status::Ok();
  for (const LineStep& step : schedule.Steps()) {
    switch (step.kind) {
      case LineStep::Kind::Change: {
        const double now = ClockMs();
        const int index = static_cast<int>(step.line);
        const double due = std::max(HoldStart(lineSetMs_[index], now) + step.sameNs * kMsPerNs,
                                    HoldStart(anyLineSetMs_, now) + step.anyNs * kMsPerNs);
        ClockDelayUntil(due - escapeCallMs_);
        SendEscape(step.line, step.on);
        break;
      }
      case LineStep::Kind::SampleMiso: {
        const double now = ClockMs();
        ClockDelayUntil(HoldStart(anyLineSetMs_, now) + step.anyNs * kMsPerNs - modemCallMs_);
        const double before = ClockMs();
        bool read = false;
        const int bit = ReadCts(&read);
        if (read && time_.Runs()) Shortest(&modemCallMs_, ClockMs() - before, &modemUnmeasured_);
        result.miso.push_back(static_cast<uint8_t>(bit));
        break;
      }
      case LineStep::Kind::Wait:
        ClockDelay(step.ms);
        break;
      case LineStep::Kind::Sleep:
        ClockSleep(static_cast<uint32_t>(step.ms));
        break;
      case LineStep::Kind::StopUnlessByte:
        if (LastByteOf(result.miso) != step.expected) result.stopped = true;
        break;
    }
    if (result.stopped) break;
  }
  result.ok = lastError_.ok;
  if (lastError_.ok) lastError_ = errorsBefore;
  return result;
}

void SerialPort::ClockStart() {
  time_.Start();
  clockReadMs_ = MeasureClockRead(time_);
  // Stamps of the old count would lie ahead of the new one.
  ForgetLineTimes();
}

void SerialPort::ContinueFrom(const TimeBase& other) {
  TimeBase carried = other;
  carried.MoveTo(&time_.Clock());
  time_ = carried;
}

platform::ReceiveErrorCounts SerialPort::ReceiveErrors() {
  platform::ReceiveErrorCounts fresh;
  if (Note(backend_->ReceiveErrors(&fresh))) {
    receiveErrorsReported_ = fresh.reported;
    receiveErrors_.Add(fresh);
  }
  platform::ReceiveErrorCounts counts = receiveErrors_;
  counts.reported = receiveErrorsReported_;
  return counts;
}

}  // namespace korvane
