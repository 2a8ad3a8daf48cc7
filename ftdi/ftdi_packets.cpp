// SPDX-License-Identifier: GPL-3.0-or-later
#include "ftdi/ftdi_packets.h"

#include <algorithm>
#include <cstring>

namespace korvane::ftdi {

size_t RawReadSize(size_t dataBytes, size_t packetSize) {
  if (packetSize <= kStatusBytesPerPacket) return 0;
  const size_t perPacket = packetSize - kStatusBytesPerPacket;
  const size_t packets = std::max<size_t>(1, (dataBytes + perPacket - 1) / perPacket);
  return packets * packetSize;
}

size_t StripModemStatus(const uint8_t* raw, size_t rawSize, size_t packetSize, uint8_t* out,
                        size_t outSize) {
  if (packetSize <= kStatusBytesPerPacket) return 0;
  size_t copied = 0;
  for (size_t at = 0; at < rawSize && copied < outSize; at += packetSize) {
    const size_t packet = std::min(packetSize, rawSize - at);
    if (packet <= kStatusBytesPerPacket) continue;
    const size_t data = std::min(packet - kStatusBytesPerPacket, outSize - copied);
    std::memcpy(out + copied, raw + at + kStatusBytesPerPacket, data);
    copied += data;
  }
  return copied;
}

}  // namespace korvane::ftdi
