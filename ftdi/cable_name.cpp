// SPDX-License-Identifier: GPL-3.0-or-later
#include "ftdi/cable_name.h"

#include <vector>

#include "i18n/language.h"

namespace korvane::ftdi {
namespace {

// libusb numbers a bus in a byte and the kernel from 1; a device's address
// is the one the host gave it, 1 to 127 (0 is only the address before that).
constexpr int kMostBus = 255, kMostAddress = 127;

// 1 to `most` in decimal digits, leading zeros allowed as lsusb prints them.
bool ParseNumber(const std::string& text, int most, int* value) {
  if (text.empty() || text.size() > 3) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > most) return false;
  *value = n;
  return true;
}

}  // namespace

bool ParseCableName(const std::string& name, CableName* cable, std::string* why) {
  const std::string prefix = "ftdi";
  if (name.compare(0, prefix.size(), prefix) != 0) {
    *why = Format(Tr("„%1“ ist kein FTDI-Portname"), name);
    return false;
  }
  std::string rest = name.substr(prefix.size());
  std::vector<std::string> options;
  if (size_t comma = rest.find(','); comma != std::string::npos) {
    std::string tail = rest.substr(comma + 1);
    rest.resize(comma);
    for (size_t from = 0;;) {
      const size_t next = tail.find(',', from);
      options.push_back(
          tail.substr(from, next == std::string::npos ? std::string::npos : next - from));
      if (next == std::string::npos) break;
      from = next + 1;
    }
  }
  for (const std::string& option : options) {
    if (option != "ttl") {
      *why = Format(Tr("Portname „%1“: unbekannte Angabe „%2“ (nur „ttl“)"), name, option);
      return false;
    }
    if (cable->ttl) {
      *why = Format(Tr("Portname „%1“: „ttl“ darf nur einmal stehen"), name);
      return false;
    }
    cable->ttl = true;
  }
  if (rest.empty()) return true;
  if (rest[0] != ':' || rest.size() == 1) {
    *why = Format(Tr("Portname „%1“: nach „ftdi:“ fehlt die Seriennummer oder BUS:GERÄT"), name);
    return false;
  }
  rest.erase(0, 1);
  if (size_t colon = rest.find(':'); colon != std::string::npos) {
    if (!ParseNumber(rest.substr(0, colon), kMostBus, &cable->bus)) {
      *why = Format(Tr("Portname „%1“: BUS ist eine Zahl von 1 bis %2"), name, kMostBus);
      return false;
    }
    if (!ParseNumber(rest.substr(colon + 1), kMostAddress, &cable->address)) {
      *why = Format(Tr("Portname „%1“: GERÄT ist eine USB-Adresse von 1 bis %2"), name,
                    kMostAddress);
      return false;
    }
    cable->by = CableName::By::BusAddress;
    return true;
  }
  cable->by = CableName::By::Serial;
  cable->serial = rest;
  return true;
}

std::string CableNameError(const std::string& name) {
  CableName cable;
  std::string why;
  return ParseCableName(name, &cable, &why) ? std::string() : why;
}

}  // namespace korvane::ftdi
