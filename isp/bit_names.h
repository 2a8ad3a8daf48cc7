// Which bits of a fuse or lock byte a part has, from the names in its row.
#pragma once

#include <cstdint>

#include "parts/parts.h"

namespace korvane {

// The bits the part names; the others read 1 whatever is written.
constexpr uint8_t BitsPresent(const BitNames& bits) {
  uint8_t mask = 0;
  for (int i = 0; i < 8; ++i)
    if (!bits[i].empty()) mask = static_cast<uint8_t>(mask | (0x80 >> i));
  return mask;
}

}  // namespace korvane
