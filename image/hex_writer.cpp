// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/hex_writer.h"

#include <algorithm>

#include "image/hex.h"

namespace korvane {
namespace {

constexpr size_t kRecordBytes = 16;

std::string Record(int type, unsigned address, const uint8_t* data, size_t count) {
  std::string line = ":";
  unsigned sum = 0;
  auto put = [&](unsigned byte) {
    line += ByteToHex(static_cast<int>(byte & 0xFF));
    sum += byte & 0xFF;
  };
  put(static_cast<unsigned>(count));
  put(address >> 8);
  put(address);
  put(static_cast<unsigned>(type));
  for (size_t i = 0; i < count; ++i) put(data[i]);
  put(0x100 - (sum & 0xFF));
  return line + "\n";
}

}  // namespace

std::string HexWriteText(const std::vector<uint8_t>& bytes, ErasedRecords erased) {
  std::string text;
  size_t segment = 0;  // the 64 KB the records written so far address
  for (size_t at = 0; at < bytes.size(); at += kRecordBytes) {
    const size_t count = std::min(bytes.size() - at, kRecordBytes);
    const uint8_t* data = bytes.data() + at;
    if (erased == ErasedRecords::LeftOut &&
        std::all_of(data, data + count, [](uint8_t b) { return b == 0xFF; }))
      continue;
    // Records are aligned, so none runs across a 64 KB boundary.
    if (at >> 16 != segment) {
      segment = at >> 16;
      const uint8_t upper[2] = {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)};
      text += Record(4, 0, upper, 2);
    }
    text += Record(0, static_cast<unsigned>(at & 0xFFFF), data, count);
  }
  return text + Record(1, 0, nullptr, 0);
}

size_t TrimErased(const std::vector<uint8_t>& bytes) {
  size_t size = bytes.size();
  while (size > 0 && bytes[size - 1] == 0xFF) --size;
  return size;
}

}  // namespace korvane
