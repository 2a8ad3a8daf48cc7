// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R's bulk IN packets as the chip sends them: two modem-status
// bytes at the start of every packet, then the data. Kept apart from the
// library seam so that it can be checked without a USB stack.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::ftdi {

inline constexpr size_t kStatusBytesPerPacket = 2;

// The bytes a read must ask for so that packets of `packetSize` carry
// `dataBytes` of data.
size_t RawReadSize(size_t dataBytes, size_t packetSize);

// Copies the data of `rawSize` bytes received in packets of `packetSize`
// (the last one may be short, a packet of two bytes is status alone) into
// `out`, at most `outSize` bytes; returns how many.
size_t StripModemStatus(const uint8_t* raw, size_t rawSize, size_t packetSize, uint8_t* out,
                        size_t outSize);

}  // namespace korvane::ftdi
