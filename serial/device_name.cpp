// Port names as users write them, and the devices they stand for on this
// machine. Windows-style names are kept on every OS so that the same command
// line works everywhere; on POSIX they resolve to a tty path, on Windows they
// stay what they are.
#include "serial/device_name.h"

#include <cstdlib>
#include <map>
#include <string>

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

}  // namespace

int PortComNumber(const std::string& name) {
  size_t at = name.rfind(kDeviceNamespace, 0) == 0 ? 4 : 0;
  if (!StartsWithComIgnoringCase(name, at)) return 0;
  at += 3;
  // A leading zero is refused so that each port has exactly one spelling.
  if (at == name.size() || name[at] == '0') return 0;
  int n = 0;
  for (size_t i = at; i < name.size(); ++i) {
    if (!IsDigit(name[i])) return 0;
    n = n * 10 + (name[i] - '0');
    if (n > kMaxComNumber) return 0;
  }
  return n;
}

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

void ForgetDeviceMappings() { deviceOverrides.clear(); }

void PortMapDevice(int n, const std::string& device) {
  if (n < 1 || n > kMaxComNumber) return;
  if (device.empty()) {
    deviceOverrides.erase(n);
  } else {
    deviceOverrides[n] = device;
  }
}

std::string PortDeviceFor(const std::string& name) {
  int n = PortComNumber(name);
  if (n == 0) return name;
  if (auto it = deviceOverrides.find(n); it != deviceOverrides.end()) return it->second;
  std::string variable = "KORVANE_COM" + std::to_string(n);
  if (const char* fromEnvironment = std::getenv(variable.c_str());
      fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
    return fromEnvironment;
  }
  return SystemComDevice(name, n);
}

}  // namespace korvane
