// Builds Intel HEX text in tests, so that a case shows its data and not a
// wall of digits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvane::testing {

inline std::string HexRecord(int type, int address, const std::vector<uint8_t>& data) {
  std::string line = ":";
  char digits[3];
  unsigned sum = 0;
  auto put = [&](unsigned byte) {
    std::snprintf(digits, sizeof digits, "%02X", byte & 0xFF);
    line += digits;
    sum += byte;
  };
  put(static_cast<unsigned>(data.size()));
  put(static_cast<unsigned>(address) >> 8);
  put(static_cast<unsigned>(address));
  put(static_cast<unsigned>(type));
  for (uint8_t b : data) put(b);
  put((0x100 - (sum & 0xFF)) & 0xFF);
  return line;
}

inline std::string HexData(int address, const std::vector<uint8_t>& data) {
  return HexRecord(0, address, data);
}

inline const std::string kHexEnd = ":00000001FF";

// A file of data records of at most 16 bytes holding `bytes` from address 0,
// CR LF line ends.
inline std::string HexFile(const std::vector<uint8_t>& bytes, int start = 0) {
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const size_t end = at + 16 < bytes.size() ? at + 16 : bytes.size();
    text += HexData(start + static_cast<int>(at),
                    std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + end)) + "\r\n";
  }
  return text + kHexEnd + "\r\n";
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
