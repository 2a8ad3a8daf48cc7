// SPDX-License-Identifier: GPL-3.0-or-later
#include "parts/parts.h"

#include <algorithm>
#include <cctype>

namespace korvane {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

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

const Part* FindPartByIdOrName(std::string_view text) {
  for (const Part* part : kAllParts)
    if (SameIgnoringCase(text, part->id) || SameIgnoringCase(text, part->name)) return part;
  return nullptr;
}

}  // namespace korvane
