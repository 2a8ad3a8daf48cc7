// SPDX-License-Identifier: GPL-3.0-or-later
// Builds Intel HEX text in tests, with checksums computed here rather than
// by the loader, so a test text is right by construction and a fault in the
// loader's own arithmetic cannot hide itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvane::testing {

inline std::string Record(int address, int type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(type)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  int sum = 0;
  for (uint8_t b : bytes) sum += b;
  bytes.push_back(static_cast<uint8_t>(-sum & 0xFF));
  std::string text = ":";
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

inline std::string Data(int address, const std::vector<uint8_t>& data) {
  return Record(address, 0x00, data);
}

inline std::string SegmentBase(int segment) {
  return Record(0, 0x02, {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)});
}

inline std::string LinearBase(int upper) {
  return Record(0, 0x04, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
}

inline const std::string kEnd = ":00000001FF";

// The records joined with LF, each line ended.
inline std::string Lines(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& r : records) text += r + "\n";
  return text;
}

// A file of data records of at most 16 bytes holding `bytes` from address 0,
// CR LF line ends.
inline std::string HexFile(const std::vector<uint8_t>& bytes, int start = 0) {
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const size_t end = at + 16 < bytes.size() ? at + 16 : bytes.size();
    text += Data(start + static_cast<int>(at),
                    std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + end)) + "\r\n";
  }
  return text + kEnd + "\r\n";
}

// A deterministic byte pattern that is neither 0xFF nor repetitive per page.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 1) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

}  // namespace korvane::testing
