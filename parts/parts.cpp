#include "parts/parts.h"

namespace korvane {

std::span<const Part* const> AllParts() { return kAllParts; }

const Part* FindPartBySignature(const std::array<uint8_t, 3>& signature) {
  for (const Part* part : kAllParts)
    if (part->signature == signature) return part;
  return nullptr;
}

const Part* FindPartById(std::string_view id) {
  for (const Part* part : kAllParts)
    if (part->id == id) return part;
  return nullptr;
}

}  // namespace korvane
