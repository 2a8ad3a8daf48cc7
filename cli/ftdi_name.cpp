// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ftdi_name.h"

#include <algorithm>

#include "i18n/language.h"

namespace korvane::cli {
namespace {

// libusb numbers a bus in a byte and the kernel from 1; a device's address
// is the one the host gave it, 1 to 127 (0 is only the address before that).
constexpr int kMostBus = 255, kMostAddress = 127;

// 1 to `most`, in decimal digits as lsusb shows them (leading zeros allowed).
bool InRange(const std::string& text, int most) {
  if (text.empty() || text.size() > 3 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const int value = std::stoi(text);
  return value >= 1 && value <= most;
}

}  // namespace

std::string FtdiNameError(const std::string& name) {
  std::string rest = name.substr(std::min<size_t>(name.size(), 4));  // after "ftdi"
  if (const size_t comma = rest.find(','); comma != std::string::npos) {
    const std::string options = rest.substr(comma + 1);
    rest.resize(comma);
    // ",ttl" is the one option there is, and it is said once.
    bool ttl = false;
    for (size_t from = 0; from <= options.size();) {
      const size_t next = std::min(options.find(',', from), options.size());
      const std::string option = options.substr(from, next - from);
      if (option != "ttl")
        return Format(Tr("Portname „%1“: unbekannte Angabe „%2“ (nur „ttl“)"), name, option);
      if (ttl) return Format(Tr("Portname „%1“: „ttl“ darf nur einmal stehen"), name);
      ttl = true;
      from = next + 1;
    }
  }
  if (rest.empty()) return "";
  if (rest.size() == 1)  // "ftdi:"
    return Format(Tr("Portname „%1“: nach „ftdi:“ fehlt die Seriennummer oder BUS:GERÄT"), name);
  rest.erase(0, 1);
  const size_t colon = rest.find(':');
  if (colon == std::string::npos) return "";  // a serial number
  if (!InRange(rest.substr(0, colon), kMostBus))
    return Format(Tr("Portname „%1“: BUS ist eine Zahl von 1 bis %2"), name, kMostBus);
  if (!InRange(rest.substr(colon + 1), kMostAddress))
    return Format(Tr("Portname „%1“: GERÄT ist eine USB-Adresse von 1 bis %2"), name, kMostAddress);
  return "";
}

}  // namespace korvane::cli
