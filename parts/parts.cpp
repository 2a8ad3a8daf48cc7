#include "parts/parts.h"

namespace korvane {
namespace {

constexpr std::array<const Part*, 13> kAllParts{
    &kAtmega8,    &kAtmega48,   &kAtmega88,   &kAtmega168,   &kAtmega48P, &kAtmega88P,
    &kAtmega168P, &kAtmega48PA, &kAtmega88PA, &kAtmega168PA, &kAtmega328, &kAtmega328P,
    &kAtmega16,
};

}  // namespace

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
