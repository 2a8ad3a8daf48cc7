// SPDX-License-Identifier: GPL-3.0-or-later
// The process's one serial port, its control lines and its time base, as
// plain procedures over module state. Platform failures are kept for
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

namespace korvane {
namespace {

using platform::Escape;
using platform::Status;

// The time-out every open starts with, long enough for a slow adapter.
constexpr int kOpenTimeoutMs = 300;
// Per-byte allowances: a read never waits long between bytes, a write gets
// room for a byte at the slowest rates.
constexpr uint32_t kReadIntervalMs = 1;
constexpr uint32_t kReadPerByteMs = 1;
constexpr uint32_t kWritePerByteMs = 10;

std::unique_ptr<platform::Port> port;
std::string device;
Status lastError;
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
// The backend the open port came from ("" for a system device), and its clock
// while that registration stands.
std::string portBackend;
platform::Clock* portClock = nullptr;

// Last level set per output line (Line order), -1 when not known.
int lineLevels[3] = {-1, -1, -1};

// Receive errors of every port so far, and whether the open one reports them.
platform::ReceiveErrorCounts receiveErrors;
bool receiveErrorsReported = false;

platform::Clock* clockOverride = nullptr;
// The clock the time base runs on; changes only through ClockUse and Rebase.
platform::Clock* timeBase = &platform::SystemClock();
double msPerTick = 0.0;  // 0 until ClockStart, so ClockMs reads 0 before it
int64_t clockOrigin = 0;
double msAtOrigin = 0.0;  // what ClockMs read when the time base moved to this clock

platform::Clock& ActiveClock() { return *timeBase; }

platform::Clock* WantedClock() {
  if (port && portClock != nullptr) return portClock;
  return clockOverride != nullptr ? clockOverride : &platform::SystemClock();
}

// Moves the time base to the clock the open port, or its absence, calls for.
// ClockMs carries on from where it was, so time stamps callers keep stay in
// the past.
void Rebase() {
  platform::Clock* wanted = WantedClock();
  if (wanted == timeBase) return;
  const bool started = msPerTick != 0.0;
  const double carried = ClockMs();
  timeBase = wanted;
  if (started) {
    ClockStart();
    msAtOrigin = carried;
  }
}

// The port's clock belongs to its registration; once that is gone the clock
// may be too.
void ForgetPortClock(const std::string& name) {
  if (!port || name != portBackend) return;
  portClock = nullptr;
  Rebase();
}

// Keeps a failure for PortLastError and tells whether the call succeeded.
bool Note(const Status& status) {
  if (!status.ok) lastError = status;
  return status.ok;
}

// The last eight samples, the first of them the highest bit; fewer than
// eight count as 0 bits in front.
uint8_t LastByteOf(const std::vector<uint8_t>& samples) {
  unsigned value = 0;
  const size_t from = samples.size() > 8 ? samples.size() - 8 : 0;
  for (size_t i = from; i < samples.size(); ++i) value = value * 2 + (samples[i] != 0 ? 1 : 0);
  return static_cast<uint8_t>(value);
}

// When each output line's level was last set (ClockMs at the end of the call
// that set it), and when any of them was; kUnknownMs until the first change
// since the open or the time base's restart. A hold whose start is unknown is
// counted from now.
constexpr double kUnknownMs = -1.0;
double lineSetMs[3] = {kUnknownMs, kUnknownMs, kUnknownMs};
double anyLineSetMs = kUnknownMs;
// The shortest time one escape call and one modem-status read have taken on
// the open port (0 until measured). A hold is waited only up to this much
// before its end, so that the next call, taking at least as long, lands its
// change no sooner after the one before than the hold: at the same place in
// both calls, wherever in the call the device makes it.
double escapeCallMs = 0.0;
double modemCallMs = 0.0;
// What reading the time base itself adds to a measured call: a call is never
// taken for longer than it was.
double clockReadMs = 0.0;

void ForgetLineTimes() {
  for (double& at : lineSetMs) at = kUnknownMs;
  anyLineSetMs = kUnknownMs;
}

// Shortest call seen so far; the first measurement sets it.
void Shortest(double* kept, double measured, bool* first) {
  measured -= clockReadMs;
  if (measured < 0.0) measured = 0.0;
  if (*first || measured < *kept) *kept = measured;
  *first = false;
}
bool escapeUnmeasured = true;
bool modemUnmeasured = true;

// Whether the time base runs, so that two stamps measure something: before
// ClockStart every stamp reads 0, and a call would look free.
bool TimeBaseRuns();

void SendEscape(Line line, bool on) {
  static constexpr Escape kOn[] = {Escape::SetDtr, Escape::SetRts, Escape::SetBreak};
  static constexpr Escape kOff[] = {Escape::ClrDtr, Escape::ClrRts, Escape::ClrBreak};
  const int index = static_cast<int>(line);
  if (!port) return;
  const double before = ClockMs();
  const bool ok = Note(port->EscapeFunction(on ? kOn[index] : kOff[index]));
  const double after = ClockMs();
  // Only a call that moved the line counts: a driver may return at once from
  // one that has nothing to do, and that would shorten every hold after it.
  const bool moved = lineLevels[index] == (on ? 0 : 1);
  if (ok && moved && TimeBaseRuns()) Shortest(&escapeCallMs, after - before, &escapeUnmeasured);
  lineLevels[index] = ok ? (on ? 1 : 0) : -1;
  lineSetMs[index] = after;
  anyLineSetMs = after;
}

void ForgetLineLevels() {
  for (int& level : lineLevels) level = -1;
  ForgetLineTimes();
  escapeCallMs = modemCallMs = 0.0;
  escapeUnmeasured = modemUnmeasured = true;
}

// The start of a hold, or now when it is not known or lies ahead (a time
// base restarted since).
double HoldStart(double at, double now) { return at < 0.0 || at > now ? now : at; }

constexpr double kMsPerNs = 1e-6;

// LineCts, telling whether the status could be read.
int ReadCts(bool* read) {
  *read = false;
  if (!port) return 0;
  uint32_t bits = 0;
  if (!Note(port->ModemStatus(&bits))) return 0;
  *read = true;
  return (bits & platform::kModemCtsOn) != 0 ? 1 : 0;
}

// One line call per change; see PortRunSchedule.
ScheduleResult RunByCalls(const LineSchedule& schedule) {
  ScheduleResult result;
  result.miso.reserve(schedule.Samples());
  const Status errorsBefore = lastError;
  lastError = Status::Ok();
  for (const LineStep& step : schedule.Steps()) {
    switch (step.kind) {
      case LineStep::Kind::Change: {
        const double now = ClockMs();
        const int index = static_cast<int>(step.line);
        const double due =
            std::max(HoldStart(lineSetMs[index], now) + step.sameNs * kMsPerNs,
                     HoldStart(anyLineSetMs, now) + step.anyNs * kMsPerNs);
        ClockDelayUntil(due - escapeCallMs);
        SendEscape(step.line, step.on);
        break;
      }
      case LineStep::Kind::SampleMiso: {
        const double now = ClockMs();
        ClockDelayUntil(HoldStart(anyLineSetMs, now) + step.anyNs * kMsPerNs - modemCallMs);
        const double before = ClockMs();
        bool read = false;
        const int bit = ReadCts(&read);
        if (read && TimeBaseRuns()) Shortest(&modemCallMs, ClockMs() - before, &modemUnmeasured);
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
  result.ok = port != nullptr && lastError.ok;
  if (lastError.ok) lastError = errorsBefore;
  return result;
}

void CollectReceiveErrors() {
  if (!port) return;
  platform::ReceiveErrorCounts fresh;
  if (!Note(port->ReceiveErrors(&fresh))) return;
  receiveErrorsReported = fresh.reported;
  receiveErrors.Add(fresh);
}

constexpr const char* kReasonInUse = TrNoop("belegt, ein anderes Programm nutzt es");
constexpr const char* kReasonNoPermission = TrNoop("keine Berechtigung");
constexpr const char* kReasonNotFound = TrNoop("nicht vorhanden");
constexpr const char* kReasonOther = TrNoop("Fehler des Systems");

// A family backend's own words for why the last open failed.
std::string openFailureText;

std::unique_ptr<platform::Port> OpenDevice(const std::string& path) {
  Status status;
  openFailureText.clear();
  std::unique_ptr<platform::Port> opened;
  if (auto it = backends.find(path); it != backends.end()) {
    if (it->second.factory) opened = it->second.factory(&status);
    portBackend = path;
    portClock = it->second.clock;
  } else if (const std::string prefix = FamilyOf(path); !prefix.empty()) {
    const Family& family = families[prefix];
    if (family.factory) opened = family.factory(path, &status, &openFailureText);
    portBackend = prefix;
    portClock = family.clock;
  } else {
    opened = platform::OpenSystemDevice(path, &status);
  }
  // A half-made port is no port: keeping it would let writes reach a device
  // the caller was told did not open.
  if (!Note(status)) opened.reset();
  if (!opened && status.ok) Note(Status::Fail("backend", 0));
  if (!opened) {
    portBackend.clear();
    portClock = nullptr;
  }
  return opened;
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

// PortOpen once the text is split: `name` as a user names a port ("" for
// none), `settingsText` the mode text.
int OpenNamed(const std::string& name, const std::string& settingsText) {
  PortClose();
  lastError = Status::Ok();
  // A backend's words belong to the open that failed, not to later ones.
  openFailureText.clear();

  device = name.empty() ? std::string() : PortDeviceFor(name);
  if (device.empty()) {
    Note(Status::Fail("port name", 0));
  } else {
    port = OpenDevice(device);
  }
  Rebase();

  bool applied = false;
  if (port) {
    platform::LineSettings settings;
    Note(port->GetSettings(&settings));
    // A settings text that does not parse keeps what the device had; that is
    // the caller's mistake to see in the line's behaviour, not an open error.
    ParseModeText(settingsText, &settings);
    applied = Note(port->SetSettings(settings));
  }
  PortSetTimeouts(kOpenTimeoutMs);
  return applied ? 1 : 0;
}

}  // namespace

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
  // What the port saw last would otherwise go with it.
  CollectReceiveErrors();
  receiveErrorsReported = false;
  port.reset();
  portBackend.clear();
  portClock = nullptr;
  Rebase();
  // What the device does with its lines on close is its own affair.
  ForgetLineLevels();
}

void PortSetTimeouts(int ms) {
  if (!port) return;
  uint32_t total = ms > 0 ? static_cast<uint32_t>(ms) : 0;
  platform::Timeouts timeouts;
  timeouts.readIntervalMs = kReadIntervalMs;
  timeouts.readTotalMultiplierMs = kReadPerByteMs;
  timeouts.readTotalConstantMs = total;
  timeouts.writeTotalMultiplierMs = kWritePerByteMs;
  timeouts.writeTotalConstantMs = total;
  Note(port->SetTimeouts(timeouts));
}

void PortWriteByte(int value) {
  if (!port) return;
  bool written = false;
  Note(port->WriteByte(static_cast<uint8_t>(value & 0xFF), &written));
}

int PortReadByte() {
  if (!port) return -1;
  uint8_t value = 0;
  bool got = false;
  if (!Note(port->ReadByte(&value, &got)) || !got) return -1;
  return value;
}

size_t PortReadBytes(uint8_t* buffer, size_t max) {
  if (!port || max == 0) return 0;
  size_t got = 0;
  if (!Note(port->ReadWaiting(buffer, max, &got))) return 0;
  return got;
}

void PortPurge() {
  if (!port) return;
  // Output first: bytes still leaving could otherwise provoke answers that
  // land in the freshly emptied input.
  Note(port->PurgeOutput());
  Note(port->PurgeInput());
}

unsigned int PortBytesWaiting() {
  if (!port) return 0;
  uint32_t count = 0;
  if (!Note(port->InputQueue(&count))) return 0;
  return count;
}

void LineDtr(bool on) { SendEscape(Line::Dtr, on); }
void LineRts(bool on) { SendEscape(Line::Rts, on); }
void LineTxd(bool on) { SendEscape(Line::Txd, on); }

int LineLevel(Line line) { return port ? lineLevels[static_cast<int>(line)] : -1; }

ScheduleResult PortRunSchedule(const LineSchedule& schedule) {
  if (port) {
    ScheduleResult result;
    Status status;
    if (port->RunSchedule(schedule, &result, &status)) {
      result.ok = Note(status);
      // The levels the schedule leaves, as LineLevel would have them after
      // the same changes made one by one.
      const double now = ClockMs();
      for (const LineStep& step : schedule.Steps()) {
        if (step.kind != LineStep::Kind::Change) continue;
        const int index = static_cast<int>(step.line);
        lineLevels[index] = result.ok ? (step.on ? 1 : 0) : -1;
        lineSetMs[index] = now;
        anyLineSetMs = now;
      }
      return result;
    }
  }
  return RunByCalls(schedule);
}

int LineCts() {
  bool read = false;
  return ReadCts(&read);
}

namespace {
bool TimeBaseRuns() { return msPerTick != 0.0; }

// The least two stamps in a row differ by: what a measured call carries on
// top of its own time.
double MeasureClockRead() {
  constexpr int kTries = 16;
  double least = 0.0;
  for (int i = 0; i < kTries; ++i) {
    const double first = ClockMs();
    const double gap = ClockMs() - first;
    if (i == 0 || gap < least) least = gap;
  }
  return std::max(least, 0.0);
}
}  // namespace

void ClockStart() {
  platform::Clock& clock = ActiveClock();
  int64_t frequency = clock.Frequency();
  msPerTick = frequency > 0 ? 1000.0 / static_cast<double>(frequency) : 0.0;
  clockOrigin = clock.Now();
  msAtOrigin = 0.0;
  clockReadMs = MeasureClockRead();
  // Stamps of the old count would lie ahead of the new one.
  ForgetLineTimes();
}

double ClockMs() {
  if (msPerTick == 0.0) return 0.0;
  return msAtOrigin + static_cast<double>(ActiveClock().Now() - clockOrigin) * msPerTick;
}

void ClockDelay(double ms) {
  platform::Clock& clock = ActiveClock();
  int64_t start = clock.Now();
  int64_t frequency = clock.Frequency();
  // Rounding up keeps the promise of "at least ms" on coarse counters.
  double ticks = 0.0;
  if (ms > 0.0 && frequency > 0) ticks = std::ceil(ms * static_cast<double>(frequency) / 1000.0);
  double room = static_cast<double>(std::numeric_limits<int64_t>::max() - start);
  int64_t target =
      ticks >= room ? std::numeric_limits<int64_t>::max() : start + static_cast<int64_t>(ticks);
  clock.SpinUntil(target);
}

void ClockDelayUntil(double ms) {
  if (msPerTick == 0.0 || !(ms > msAtOrigin)) return;
  // A time made of a ClockMs stamp and a hold lies a rounding error above the
  // tick it means; rounding that up would make every such level a tick long.
  // The slack (a few dozen ulps) is far below a tick for any run's length.
  constexpr double kRoundingSlack = 1e-14;
  const double exact = (ms - msAtOrigin) / msPerTick;
  const double ticks = std::ceil(exact - exact * kRoundingSlack);
  const double room = static_cast<double>(std::numeric_limits<int64_t>::max() - clockOrigin);
  ActiveClock().SpinUntil(ticks >= room ? std::numeric_limits<int64_t>::max()
                                        : clockOrigin + static_cast<int64_t>(ticks));
}

void ClockSleep(uint32_t ms) { ActiveClock().Sleep(ms); }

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

void ClockUse(platform::Clock* clock) {
  clockOverride = clock;
  timeBase = WantedClock();
  // Ticks of the old time base mean nothing on the new one.
  msPerTick = 0.0;
  clockOrigin = 0;
  msAtOrigin = 0.0;
}

std::string PortDevice() { return device; }

platform::Status PortLastError() { return lastError; }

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
  if (lastError.ok) return "";
  if (!port && !openFailureText.empty()) return openFailureText;
  if (lastError.osError != 0) {
    std::string text = OsErrorText(lastError.osError);
    if (platform::KindOfError(lastError.osError) == platform::ErrorKind::NoPermission) {
      if (const std::string advice = platform::NoPermissionAdvice(); !advice.empty())
        text += "; " + advice;
    }
    return text;
  }
  // Failures without an OS error come from our own checks or a backend.
  if (std::string(lastError.op) == "port name") return Tr("kein gültiger Portname");
  return Tr("Einstellungen abgelehnt");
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
  CollectReceiveErrors();
  platform::ReceiveErrorCounts counts = receiveErrors;
  counts.reported = port != nullptr && receiveErrorsReported;
  return counts;
}

bool PortIsOpen() { return port != nullptr; }

void SerialResetForTest() {
  // The clocks a test handed over may be gone already, so none is read.
  clockOverride = nullptr;
  portClock = nullptr;
  timeBase = &platform::SystemClock();
  PortClose();
  device.clear();
  lastError = Status::Ok();
  receiveErrors = platform::ReceiveErrorCounts{};
  backends.clear();
  families.clear();
  ForgetDeviceMappings();
  ForgetPortListers();
  ClockUse(nullptr);
}

}  // namespace korvane
