// SPDX-License-Identifier: GPL-3.0-or-later
// The AVR programs in tests/fixtures/avr as flash images. A reader of our
// own, for these well-formed files only: the simulator's tests use nothing
// of the programmer's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace korvane::sim {

// The image of tests/fixtures/avr/<name>.hex, erased bytes 0xFF; empty when
// the file is missing or a record does not parse (the test then fails).
inline std::vector<uint8_t> AvrImage(const std::string& name) {
  std::ifstream in(std::string(KORVANE_FIXTURES) + "/avr/" + name + ".hex");
  std::vector<uint8_t> image;
  std::string line;
  const auto byteAt = [&line](size_t i) {
    return static_cast<uint8_t>(std::stoi(line.substr(1 + 2 * i, 2), nullptr, 16));
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 11 || line[0] != ':') return {};
    const size_t count = byteAt(0);
    if (line.size() < 11 + 2 * count) return {};
    const size_t address = static_cast<size_t>(byteAt(1)) << 8 | byteAt(2);
    const uint8_t type = byteAt(3);
    if (type == 0x01) return image;
    if (type != 0x00) return {};
    if (image.size() < address + count) image.resize(address + count, 0xFF);
    for (size_t i = 0; i < count; ++i) image[address + i] = byteAt(4 + i);
  }
  return {};
}

// Erases the simulated chip's flash and writes the image into it, as a
// programmer would have left it.
inline void FlashInto(const std::vector<uint8_t>& image) {
  ASSERT_FALSE(image.empty()) << "fixture missing or unreadable";
  ChipState& chip = Chip();
  std::fill(chip.flash.begin(), chip.flash.end(), 0xFF);
  std::copy(image.begin(), image.end(), chip.flash.begin());
}

}  // namespace korvane::sim
