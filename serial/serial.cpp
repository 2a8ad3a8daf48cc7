// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of backends, opening a port by name, and the procedures of
// serial.h over the process's own port. Platform failures are kept for
// diagnosis and turned into the neutral results callers expect.
#include "serial/serial.h"

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/language.h"
#include "serial/device_name.h"
#include "serial/platform.h"
#include "serial/port_list.h"
#include "serial/serial_port.h"
#include "serial/time_base.h"

namespace korvane {
namespace {

using platform::Status;

// The time-out every open starts with, long enough for a slow adapter.
constexpr int kOpenTimeoutMs = 300;

// ---- The registry of backends: the one table the process shares ---------

struct Backend {
  platform::PortFactory factory;
  platform::Clock* clock = nullptr;  // paces the ports it opens; nullptr: the process's
};
std::map<std::string, Backend> backends;
struct Family {
  NamedPortFactory factory;
  platform::Clock* clock = nullptr;
};
std::map<std::string, Family> families;
std::map<std::string, std::shared_ptr<BackendState>> states;

// The family a device name belongs to: its prefix alone, or followed by ':'
// or ','. "" when none.
std::string FamilyOf(const std::string& name) {
  for (const auto& [prefix, family] : families) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.size() == prefix.size() || name[prefix.size()] == ':' || name[prefix.size()] == ',')
      return prefix;
  }
  return "";
}

// ---- The process's one port, for the procedures of serial.h --------------

std::unique_ptr<SerialPort> port;
// The device the last open resolved to, and the last failure: the open's
// own, or the port's once it is closed.
std::string device;
Status lastError;
// Receive errors of the ports closed so far.
platform::ReceiveErrorCounts closedPortErrors;

platform::Clock* clockOverride = nullptr;
platform::Clock* ProcessClock() {
  return clockOverride != nullptr ? clockOverride : &platform::SystemClock();
}
// The time base while no port is open; an open port's carries on from it,
// and it carries on from the port's at the close.
TimeBase idleTime(&platform::SystemClock());

// The port's clock belongs to its registration; once that is gone the clock
// may be too.
void ForgetPortClock(const std::string& name) {
  if (port && name == port->BackendName()) port->LoseClock(ProcessClock());
}

// A schedule run with no port: nothing reaches a line, every sample reads
// 0, and the holds and waits still take their time.
ScheduleResult RunWithoutPort(const LineSchedule& schedule) {
  constexpr double kMsPerNs = 1e-6;
  ScheduleResult result;
  for (const LineStep& step : schedule.Steps()) {
    switch (step.kind) {
      case LineStep::Kind::Change:
        idleTime.DelayUntil(idleTime.Ms() + std::max(step.sameNs, step.anyNs) * kMsPerNs);
        break;
      case LineStep::Kind::SampleMiso:
        idleTime.DelayUntil(idleTime.Ms() + step.anyNs * kMsPerNs);
        result.miso.push_back(0);
        break;
      case LineStep::Kind::Wait:
        idleTime.Delay(step.ms);
        break;
      case LineStep::Kind::Sleep:
        idleTime.Sleep(static_cast<uint32_t>(step.ms));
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

constexpr const char* kReasonInUse = TrNoop("belegt, ein anderes Programm nutzt es");
constexpr const char* kReasonNoPermission = TrNoop("keine Berechtigung");
constexpr const char* kReasonNotFound = TrNoop("nicht vorhanden");
constexpr const char* kReasonOther = TrNoop("Fehler des Systems");

// A family backend's own words for why the last open failed.
std::string openFailureText;

// Opens `path` through the backend registered for it, its family, or the
// system. A family backend may say why it failed through `words`.
std::unique_ptr<SerialPort> OpenDevice(const std::string& path, Status* status,
                                       std::string* words) {
  std::unique_ptr<platform::Port> opened;
  std::string backendName;
  platform::Clock* clock = nullptr;
  if (auto it = backends.find(path); it != backends.end()) {
    if (it->second.factory) opened = it->second.factory(status);
    backendName = path;
    clock = it->second.clock;
  } else if (const std::string prefix = FamilyOf(path); !prefix.empty()) {
    const Family& family = families[prefix];
    if (family.factory) opened = family.factory(path, status, words);
    backendName = prefix;
    clock = family.clock;
  } else {
    opened = platform::OpenSystemDevice(path, status);
  }
  // A half-made port is no port: keeping it would let writes reach a device
  // the caller was told did not open.
  if (!status->ok) opened.reset();
  if (!opened && status->ok) *status = Status::Fail("backend", 0);
  if (!opened) return nullptr;
  return std::make_unique<SerialPort>(std::move(opened), path, backendName, clock,
                                      ProcessClock());
}

// Why an open failed (or a call since), in our words: a backend's own
// first, then the system's error, then our own checks.
std::string OpenFailureText(const Status& status, bool opened, const std::string& words) {
  if (status.ok) return "";
  if (!opened && !words.empty()) return words;
  if (status.osError != 0) {
    std::string text = OsErrorText(status.osError);
    if (platform::KindOfError(status.osError) == platform::ErrorKind::NoPermission) {
      if (const std::string advice = platform::NoPermissionAdvice(); !advice.empty())
        text += "; " + advice;
    }
    return text;
  }
  // Failures without an OS error come from our own checks or a backend.
  if (std::string(status.op) == "port name") return Tr("kein gültiger Portname");
  return Tr("Einstellungen abgelehnt");
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool ParseBaud(const std::string& text, uint32_t* baud) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return false;
  }
  if (value == 0) return false;
  *baud = static_cast<uint32_t>(value);
  return true;
}

bool ParseParity(const std::string& text, platform::Parity* parity) {
  if (text.size() != 1) return false;
  switch (text[0]) {
    case 'N':
    case 'n':
      *parity = platform::Parity::None;
      return true;
    case 'O':
    case 'o':
      *parity = platform::Parity::Odd;
      return true;
    case 'E':
    case 'e':
      *parity = platform::Parity::Even;
      return true;
    case 'M':
    case 'm':
      *parity = platform::Parity::Mark;
      return true;
    case 'S':
    case 's':
      *parity = platform::Parity::Space;
      return true;
    default:
      return false;
  }
}

bool ParseDataBits(const std::string& text, int* dataBits) {
  if (text.size() != 1 || text[0] < '5' || text[0] > '8') return false;
  *dataBits = text[0] - '0';
  return true;
}

bool ParseStopBits(const std::string& text, platform::StopBits* stopBits) {
  if (text == "1") {
    *stopBits = platform::StopBits::One;
  } else if (text == "1.5") {
    *stopBits = platform::StopBits::OnePointFive;
  } else if (text == "2") {
    *stopBits = platform::StopBits::Two;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ParseModeText(const std::string& text, platform::LineSettings* settings) {
  std::string fields[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = text.find(',', start);
    bool last = i == 3;
    if (last != (comma == std::string::npos)) return false;
    fields[i] = Trim(text.substr(start, last ? std::string::npos : comma - start));
    start = comma + 1;
  }
  // Parse into a copy so that a bad field anywhere leaves the caller's
  // settings exactly as they were.
  platform::LineSettings parsed = *settings;
  if (!ParseBaud(fields[0], &parsed.baud) || !ParseParity(fields[1], &parsed.parity) ||
      !ParseDataBits(fields[2], &parsed.dataBits) || !ParseStopBits(fields[3], &parsed.stopBits)) {
    return false;
  }
  *settings = parsed;
  return true;
}

namespace {

PortOpening OpenPort(const std::string& name, const std::string& modeText, std::string* words) {
  PortOpening opening;
  opening.device = name.empty() ? std::string() : PortDeviceFor(name);
  if (opening.device.empty()) {
    opening.status = Status::Fail("port name", 0);
  } else {
    opening.port = OpenDevice(opening.device, &opening.status, words);
  }
  if (opening.port) {
    opening.applied = opening.port->Configure(modeText);
    opening.port->SetTimeouts(kOpenTimeoutMs);
    opening.status = opening.port->LastError();
  }
  if (!opening.applied)
    opening.reason = OpenFailureText(opening.status, opening.port != nullptr, *words);
  return opening;
}

// PortOpen once the text is split: `name` as a user names a port ("" for
// none), `settingsText` the mode text.
int OpenNamed(const std::string& name, const std::string& settingsText) {
  PortClose();
  std::string words;
  PortOpening opening = OpenPort(name, settingsText, &words);
  device = std::move(opening.device);
  lastError = opening.port ? Status::Ok() : opening.status;
  // A backend's words belong to the open that failed, not to later ones.
  openFailureText = words;
  port = std::move(opening.port);
  if (port) port->ContinueFrom(idleTime);
  return opening.applied ? 1 : 0;
}

}  // namespace

PortOpening OpenSerialPort(const std::string& name, const std::string& modeText) {
  std::string words;
  return OpenPort(name, modeText, &words);
}

int PortOpen(const std::string& text) {
  std::string name;
  std::string settingsText;
  SplitPortText(text, &name, &settingsText);
  return OpenNamed(name, settingsText);
}

int PortOpenNamed(const std::string& name, const std::string& modeText) {
  return OpenNamed(name, modeText);
}

void PortClose() {
  if (!port) return;
  // What the port saw last would otherwise go with it.
  closedPortErrors.Add(port->ReceiveErrors());
  lastError = port->LastError();
  idleTime = port->Time();
  idleTime.MoveTo(ProcessClock());
  // What the device does with its lines on close is its own affair.
  port.reset();
}

void PortSetTimeouts(int ms) {
  if (port) port->SetTimeouts(ms);
}

void PortWriteByte(int value) {
  if (port) port->WriteByte(value);
}

int PortReadByte() { return port ? port->ReadByte() : -1; }

size_t PortReadBytes(uint8_t* buffer, size_t max) {
  return port ? port->ReadBytes(buffer, max) : 0;
}

void PortPurge() {
  if (port) port->Purge();
}

unsigned int PortBytesWaiting() { return port ? port->BytesWaiting() : 0; }

void LineDtr(bool on) {
  if (port) port->LineDtr(on);
}
void LineRts(bool on) {
  if (port) port->LineRts(on);
}
void LineTxd(bool on) {
  if (port) port->LineTxd(on);
}

int LineLevel(Line line) { return port ? port->LineLevel(line) : -1; }

ScheduleResult PortRunSchedule(const LineSchedule& schedule) {
  return port ? port->RunSchedule(schedule) : RunWithoutPort(schedule);
}

int LineCts() { return port ? port->LineCts() : 0; }

void ClockStart() {
  if (port) {
    port->ClockStart();
  } else {
    idleTime.Start();
  }
}

namespace {
const TimeBase& Time() { return port ? port->Time() : idleTime; }
}  // namespace

double ClockMs() { return Time().Ms(); }
void ClockDelay(double ms) { Time().Delay(ms); }
void ClockDelayUntil(double ms) { Time().DelayUntil(ms); }
void ClockSleep(uint32_t ms) { Time().Sleep(ms); }

void PortRegisterBackend(const std::string& name, platform::PortFactory factory,
                         platform::Clock* clock) {
  ForgetPortClock(name);
  backends[name] = Backend{std::move(factory), clock};
}

void PortRegisterBackendFamily(const std::string& prefix, NamedPortFactory factory,
                               platform::Clock* clock) {
  ForgetPortClock(prefix);
  families[prefix] = Family{std::move(factory), clock};
}

void PortUnregisterBackendFamily(const std::string& prefix) {
  ForgetPortClock(prefix);
  families.erase(prefix);
}

void PortUnregisterBackend(const std::string& name) {
  ForgetPortClock(name);
  backends.erase(name);
}

void PortKeepBackendState(const std::string& name, std::shared_ptr<BackendState> state) {
  if (state)
    states[name] = std::move(state);
  else
    states.erase(name);
}

std::shared_ptr<BackendState> PortBackendState(const std::string& name) {
  const auto it = states.find(name);
  return it != states.end() ? it->second : nullptr;
}

void ClockUse(platform::Clock* clock) {
  clockOverride = clock;
  // Ticks of the old time base mean nothing on the new one.
  idleTime = TimeBase(ProcessClock());
  if (port) port->RestartTime(ProcessClock());
}

std::string PortDevice() { return device; }

platform::Status PortLastError() { return port ? port->LastError() : lastError; }

std::string OsErrorText(int osError) {
  const char* reason = kReasonOther;
  switch (platform::KindOfError(osError)) {
    case platform::ErrorKind::InUse: reason = kReasonInUse; break;
    case platform::ErrorKind::NoPermission: reason = kReasonNoPermission; break;
    case platform::ErrorKind::NotFound: reason = kReasonNotFound; break;
    case platform::ErrorKind::NotSerial: reason = TrNoop("keine serielle Schnittstelle"); break;
    case platform::ErrorKind::Other: break;
  }
  return Tr(reason) + " (" + platform::SystemErrorText(osError) + ")";
}

std::string PortOpenErrorText() {
  return OpenFailureText(PortLastError(), port != nullptr, openFailureText);
}

std::string FileErrorText(int crtErrno) {
  // A stream can fail without the runtime saying why.
  if (crtErrno == 0) return Tr("Grund unbekannt");
  // These names mean the same in every C runtime, whatever their numbers.
  const char* reason = kReasonOther;
  switch (crtErrno) {
    case EACCES:
    case EPERM:
    case EROFS: reason = kReasonNoPermission; break;
    case ENOENT:
    case ENOTDIR: reason = kReasonNotFound; break;
    case EISDIR: reason = TrNoop("ist ein Ordner"); break;
    case ENOSPC: reason = TrNoop("kein Platz mehr"); break;
    case EBUSY: reason = kReasonInUse; break;
    default: break;
  }
  return Tr(reason) + " (" + std::strerror(crtErrno) + ")";
}

platform::ReceiveErrorCounts PortReceiveErrors() {
  platform::ReceiveErrorCounts counts = closedPortErrors;
  counts.reported = false;
  if (port) {
    const platform::ReceiveErrorCounts open = port->ReceiveErrors();
    counts.Add(open);
    counts.reported = open.reported;
  }
  return counts;
}

bool PortIsOpen() { return port != nullptr; }

void SerialResetForTest() {
  // The clocks a test handed over may be gone already, so none is read.
  clockOverride = nullptr;
  if (port) port->LoseClock(&platform::SystemClock());
  PortClose();
  device.clear();
  lastError = Status::Ok();
  closedPortErrors = platform::ReceiveErrorCounts{};
  backends.clear();
  families.clear();
  states.clear();
  ForgetDeviceMappings();
  ForgetPortListers();
  idleTime = TimeBase(&platform::SystemClock());
}

}  // namespace korvane
