// SPDX-License-Identifier: GPL-3.0-or-later
// Which chip a job is talking to. Every job reads the signature right after
// entering programming mode and looks it up in the part table; a job stops
// before it changes anything when the signature names no known part, or
// another part than the one asked for.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "isp/isp_job.h"
#include "parts/parts.h"

namespace korvane {

using Signature = std::array<uint8_t, 3>;

enum class PartCheck { Known, Unknown, NotExpected };

struct ChipPart {
  PartCheck check = PartCheck::Unknown;
  Signature signature{};
  const Part* part = nullptr;      // what the signature names; nullptr when Unknown
  const Part* expected = nullptr;  // for NotExpected: the part asked for
};

// Reads Signature Bytes 0 to 2 (the chip in programming mode, nothing else
// sent) and names the part.
ChipPart IdentifyChip(IspJob& job);

// Why a job stopped at this chip, ending in `nothing`, a German text marked
// with TrNoop (TrNoop("nichts gelesen")) and translated here; empty for a
// Known chip.
std::string ChipPartText(const ChipPart& chip, const char* nothing);

}  // namespace korvane
