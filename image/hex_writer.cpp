#include "image/hex_writer.h"

#include "image/hex.h"

namespace korvane {
namespace {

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

std::string HexWriteText(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    if (at != 0 && at % 0x10000 == 0) {
      const uint8_t upper[2] = {static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16)};
      text += Record(4, 0, upper, 2);
    }
    const size_t count = bytes.size() - at < 16 ? bytes.size() - at : 16;
    text += Record(0, static_cast<unsigned>(at & 0xFFFF), bytes.data() + at, count);
  }
  return text + Record(1, 0, nullptr, 0);
}

size_t TrimErased(const std::vector<uint8_t>& bytes) {
  size_t size = bytes.size();
  while (size > 0 && bytes[size - 1] == 0xFF) --size;
  return size;
}

}  // namespace korvane
