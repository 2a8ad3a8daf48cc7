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

Result ParseCableName(const std::string& name, CableName* cable) {
  const std::string prefix = "ftdi";
  if (name.compare(0, prefix.size(), prefix) != 0) {
    return Result::Fail(Format(Tr("„%1“ ist kein FTDI-Portname"), name));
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
      return Result::Fail(
          Format(Tr("Portname „%1“: unbekannte Angabe „%2“ (nur „ttl“)"), name, option));
    }
    if (cable->ttl) {
      return Result::Fail(Format(Tr("Portname „%1“: „ttl“ darf nur einmal stehen"), name));
    }
    cable->ttl = true;
  }
  if (rest.empty()) return Result::Ok();
  if (rest[0] != ':' || rest.size() == 1) {
    return Result::Fail(
        Format(Tr("Portname „%1“: nach „ftdi:“ fehlt die Seriennummer oder BUS:GERÄT"), name));
  }
  rest.erase(0, 1);
  if (size_t colon = rest.find(':'); colon != std::string::npos) {
    if (!ParseNumber(rest.substr(0, colon), kMostBus, &cable->bus)) {
      return Result::Fail(
          Format(Tr("Portname „%1“: BUS ist eine Zahl von 1 bis %2"), name, kMostBus));
    }
    if (!ParseNumber(rest.substr(colon + 1), kMostAddress, &cable->address)) {
      return Result::Fail(
          Format(Tr("Portname „%1“: GERÄT ist eine USB-Adresse von 1 bis %2"), name, kMostAddress));
    }
    cable->by = CableName::By::BusAddress;
    return Result::Ok();
  }
  cable->by = CableName::By::Serial;
  cable->serial = rest;
  return Result::Ok();
}

}  // namespace korvane::ftdi
