// SPDX-License-Identifier: GPL-3.0-or-later
// The procedures over one port object. Platform failures are kept for
// diagnosis and turned into the neutral results callers expect.
#include "serial/com_port.h"

#include <algorithm>
#include <utility>

#include "serial/device_name.h"
#include "serial/port_opening.h"

namespace korvane {

using platform::Status;

namespace {

platform::Clock* OrSystem(platform::Clock* clock) {
  return clock != nullptr ? clock : &platform::SystemClock();
}

}  // namespace

ComPort::ComPort(platform::Clock* clock) : clock_(OrSystem(clock)), idleTime_(clock_) {}

// What the device does with its lines on close is its own affair; the time
// base and the counts die with this object.
ComPort::~ComPort() = default;

// A schedule run with no port: nothing reaches a line, every sample reads
// 0, and the holds and waits still take their time.
ScheduleResult ComPort::RunWithoutPort(const LineSchedule& schedule) const {
  constexpr double kMsPerNs = 1e-6;
  ScheduleResult result;
  for (const LineStep& step : schedule.Steps()) {
    switch (step.kind) {
      case LineStep::Kind::Change:
        idleTime_.DelayUntil(idleTime_.Ms() + std::max(step.sameNs, step.anyNs) * kMsPerNs);
        break;
      case LineStep::Kind::SampleMiso:
        idleTime_.DelayUntil(idleTime_.Ms() + step.anyNs * kMsPerNs);
        result.miso.push_back(0);
        break;
      case LineStep::Kind::Wait:
        idleTime_.Delay(step.ms);
        break;
      case LineStep::Kind::Sleep:
        idleTime_.Sleep(static_cast<uint32_t>(step.ms));
        break;
      case LineStep::Kind::StopUnlessByte:
        if (step.expected != 0) result.stopped = true;
        break;
    }
    if (result.stopped) break;
  }
  result.ok = false;
  return result;
}

// PortOpen once the text is split: `name` as a user names a port ("" for
// none), `settingsText` the mode text.
int ComPort::OpenNamed(const std::string& name, const std::string& settingsText) {
  PortClose();
  std::string words;
  PortOpening opening = OpenPort(name, settingsText, clock_, &words);
  device_ = std::move(opening.device);
  lastError_ = opening.port ? Status::Ok() : opening.status;
  // A backend's words belong to the open that failed, not to later ones.
  openFailureText_ = words;
  port_ = std::move(opening.port);
  if (port_) port_->ContinueFrom(idleTime_);
  return opening.applied ? 1 : 0;
}

int ComPort::PortOpen(const std::string& text) {
  std::string name;
  std::string settingsText;
  SplitPortText(text, &name, &settingsText);
  return OpenNamed(name, settingsText);
}

int ComPort::PortOpenNamed(const std::string& name, const std::string& modeText) {
  return OpenNamed(name, modeText);
}

void ComPort::PortClose() {
  if (!port_) return;
  // What the port saw last would otherwise go with it.
  closedPortErrors_.Add(port_->ReceiveErrors());
  lastError_ = port_->LastError();
  idleTime_ = port_->Time();
  idleTime_.MoveTo(clock_);
  // What the device does with its lines on close is its own affair.
  port_.reset();
}

void ComPort::PortSetTimeouts(int ms) {
  if (port_) port_->SetTimeouts(ms);
}

void ComPort::PortWriteByte(int value) {
  if (port_) port_->WriteByte(value);
}

int ComPort::PortReadByte() { return port_ ? port_->ReadByte() : -1; }

size_t ComPort::PortReadBytes(uint8_t* buffer, size_t max) {
  return port_ ? port_->ReadBytes(buffer, max) : 0;
}

void ComPort::PortPurge() {
  if (port_) port_->Purge();
}

unsigned int ComPort::PortBytesWaiting() { return port_ ? port_->BytesWaiting() : 0; }

void ComPort::LineDtr(bool on) {
  if (port_) port_->LineDtr(on);
}
void ComPort::LineRts(bool on) {
  if (port_) port_->LineRts(on);
}
void ComPort::LineTxd(bool on) {
  if (port_) port_->LineTxd(on);
}

int ComPort::LineLevel(Line line) { return port_ ? port_->LineLevel(line) : -1; }

ScheduleResult ComPort::PortRunSchedule(const LineSchedule& schedule) {
  return port_ ? port_->RunSchedule(schedule) : RunWithoutPort(schedule);
}

int ComPort::LineCts() { return port_ ? port_->LineCts() : 0; }

void ComPort::ClockStart() {
  if (port_) {
    port_->ClockStart();
  } else {
    idleTime_.Start();
  }
}

const TimeBase& ComPort::Time() const { return port_ ? port_->Time() : idleTime_; }

double ComPort::ClockMs() const { return Time().Ms(); }
void ComPort::ClockDelay(double ms) const { Time().Delay(ms); }
void ComPort::ClockDelayUntil(double ms) const { Time().DelayUntil(ms); }
void ComPort::ClockSleep(uint32_t ms) const { Time().Sleep(ms); }

std::string ComPort::PortDevice() const { return device_; }

platform::Status ComPort::PortLastError() const {
  return port_ ? port_->LastError() : lastError_;
}

std::string ComPort::PortOpenErrorText() const {
  return OpenFailureText(PortLastError(), port_ != nullptr, openFailureText_);
}

platform::ReceiveErrorCounts ComPort::PortReceiveErrors() {
  platform::ReceiveErrorCounts counts = closedPortErrors_;
  counts.reported = false;
  if (port_) {
    const platform::ReceiveErrorCounts open = port_->ReceiveErrors();
    counts.Add(open);
    counts.reported = open.reported;
  }
  return counts;
}

bool ComPort::PortIsOpen() const { return port_ != nullptr; }

}  // namespace korvane
