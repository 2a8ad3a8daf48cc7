// SPDX-License-Identifier: GPL-3.0-or-later
// An FT232R cable's name as the user writes it ("ftdi", "ftdi:SERIAL",
// "ftdi:BUS:ADDR", each optionally with ",ttl"): one reading for the port
// that opens the cable and for the front ends that check a name before
// anything is opened.
#pragma once

#include <string>

#include "i18n/result.h"

namespace korvane::ftdi {

struct CableName {
  enum class By { Only, Serial, BusAddress } by = By::Only;
  std::string serial;
  int bus = 0;
  int address = 0;
  bool ttl = false;
};

// Reads `name` into *cable; the reason in the chosen language when it is
// not a well-formed cable name.
Result ParseCableName(const std::string& name, CableName* cable);

}  // namespace korvane::ftdi
