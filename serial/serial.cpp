// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of backends and opening a port by name through it. Platform
// failures are kept for diagnosis and turned into the neutral results
// callers expect.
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
#include "serial/port_opening.h"
#include "serial/serial_port.h"

namespace korvane {
namespace {

using platform::Status;

// The time-out every open starts with, long enough for a slow adapter.
constexpr int kOpenTimeoutMs = 300;

// ---- The registry of backends: the one table the process shares ---------

std::map<std::string, platform::PortFactory> backends;
std::map<std::string, NamedPortFactory> families;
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

constexpr const char* kReasonInUse = TrNoop("belegt, ein anderes Programm nutzt es");
constexpr const char* kReasonNoPermission = TrNoop("keine Berechtigung");
constexpr const char* kReasonNotFound = TrNoop("nicht vorhanden");
constexpr const char* kReasonOther = TrNoop("Fehler des Systems");

// Opens `path` through the backend registered for it, its family, or the
// system. A family backend may say why it failed through `words`.
std::unique_ptr<SerialPort> OpenDevice(const std::string& path, Status* status,
                                       std::string* words, platform::Clock* clock) {
  std::unique_ptr<platform::Port> opened;
  if (auto it = backends.find(path); it != backends.end()) {
    if (it->second) opened = it->second(status);
  } else if (const std::string prefix = FamilyOf(path); !prefix.empty()) {
    const NamedPortFactory& family = families[prefix];
    if (family) opened = family(path, status, words);
  } else {
    opened = platform::OpenSystemDevice(path, status);
  }
  // A half-made port is no port: keeping it would let writes reach a device
  // the caller was told did not open.
  if (!status->ok) opened.reset();
  if (!opened && status->ok) *status = Status::Fail("backend", 0);
  if (!opened) return nullptr;
  return std::make_unique<SerialPort>(std::move(opened), path, clock);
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

PortOpening OpenPort(const std::string& name, const std::string& modeText,
                     platform::Clock* clock, std::string* words) {
  PortOpening opening;
  opening.device = name.empty() ? std::string() : PortDeviceFor(name);
  if (opening.device.empty()) {
    opening.status = Status::Fail("port name", 0);
  } else {
    opening.port = OpenDevice(opening.device, &opening.status, words,
                              clock != nullptr ? clock : &platform::SystemClock());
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

PortOpening OpenSerialPort(const std::string& name, const std::string& modeText,
                           platform::Clock* clock) {
  std::string words;
  return OpenPort(name, modeText, clock, &words);
}

void PortRegisterBackend(const std::string& name, platform::PortFactory factory) {
  backends[name] = std::move(factory);
}

void PortRegisterBackendFamily(const std::string& prefix, NamedPortFactory factory) {
  families[prefix] = std::move(factory);
}

void PortUnregisterBackendFamily(const std::string& prefix) { families.erase(prefix); }

void PortUnregisterBackend(const std::string& name) { backends.erase(name); }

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

}  // namespace korvane
