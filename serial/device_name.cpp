// SPDX-License-Identifier: GPL-3.0-or-later
// Port names as users write them, and the devices they stand for on this
// machine. Windows-style names are kept on every OS so that the same command
// line works everywhere; on POSIX they resolve to a tty path, on Windows to
// the device-namespace spelling that reaches every COM number.
#include "serial/device_name.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "i18n/language.h"
#include "serial/serial.h"

namespace korvane {
namespace {

// Prefix that lets the system find COM ports numbered above 9.
constexpr const char* kDeviceNamespace = "\\\\.\\";
// The highest port number the system hands out.
constexpr int kMaxComNumber = 256;

std::map<int, std::string> deviceOverrides;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithComIgnoringCase(const std::string& text, size_t at) {
  if (text.size() < at + 3) return false;
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return upper(text[at]) == 'C' && upper(text[at + 1]) == 'O' && upper(text[at + 2]) == 'M';
}

// What a name says as a COM port: its number, or why it has none.
struct ComName {
  int number = 0;
  std::string problem;
};

ComName ReadComName(const std::string& name) {
  const size_t at = name.rfind(kDeviceNamespace, 0) == 0 ? 4 : 0;
  if (!StartsWithComIgnoringCase(name, at)) return {0, Tr("kein COM-Name")};
  const std::string digits = name.substr(at + 3);
  if (digits.empty()) return {0, Tr("nach COM fehlt die Nummer")};
  if (!std::all_of(digits.begin(), digits.end(), IsDigit))
    return {0, Format(Tr("\"%1\" ist keine Nummer"), digits)};
  const std::string significant =
      digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
  // Judged by length first, so that no number of any size can overflow.
  const int value = significant.size() > 3 ? kMaxComNumber + 1 : std::stoi(significant);
  if (value < 1 || value > kMaxComNumber)
    return {0, Format(Tr("Nummer %1 liegt nicht zwischen 1 und %2"), significant, kMaxComNumber)};
  // One spelling per port, so that the same port never goes by two names.
  if (significant.size() != digits.size())
    return {0, Format(Tr("Nummer ohne führende Null schreiben: COM%1"), significant)};
  return {value, ""};
}

}  // namespace

int PortComNumber(const std::string& name) { return ReadComName(name).number; }

std::string PortComNameError(const std::string& name) { return ReadComName(name).problem; }

bool SplitPortText(const std::string& text, std::string* name, std::string* settings) {
  name->clear();
  settings->clear();
  // A colon after four characters ends a plain name; after five or six the
  // name needs the namespace prefix. Longer candidates win, so "COM1::x"
  // is read as the six-character name "COM1:".
  bool found = false;
  for (size_t nameLength = 4; nameLength <= 6; ++nameLength) {
    if (text.size() <= nameLength || text[nameLength] != ':') continue;
    *name = (nameLength == 4 ? std::string() : std::string(kDeviceNamespace)) +
            text.substr(0, nameLength);
    *settings = text.substr(nameLength + 1);
    found = true;
  }
  return found;
}

void PortMapDevice(int n, const std::string& device) {
  if (n < 1 || n > kMaxComNumber) return;
  if (device.empty()) {
    deviceOverrides.erase(n);
  } else {
    deviceOverrides[n] = device;
  }
}

std::string PortDeviceFor(const std::string& name) {
  const int n = PortComNumber(name);
  if (n == 0) return name;
  std::string mapped;
  if (auto it = deviceOverrides.find(n); it != deviceOverrides.end()) {
    mapped = it->second;
  } else if (const char* fromEnvironment = std::getenv(("KORVANE_COM" + std::to_string(n)).c_str());
             fromEnvironment != nullptr) {
    mapped = fromEnvironment;
  }
  if (mapped.empty()) return SystemComDevice(n);
  // A mapping that names a COM port means that port's own device, not what
  // it is mapped to in turn: one step, so two mappings cannot chase each other.
  const int other = PortComNumber(mapped);
  return other != 0 ? SystemComDevice(other) : mapped;
}

}  // namespace korvane
