// SPDX-License-Identifier: GPL-3.0-or-later
// Writing bytes as Intel HEX text, for saving what was read out of a chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// Whether a record of erased bytes (0xFF) is written. Flash: left out, the
// gap reads back as erased after the erase before every write. EEPROM: kept,
// since writing an EEPROM file changes only the bytes it names.
enum class ErasedRecords { LeftOut, Kept };

// Data records of 16 bytes at their own addresses, then the end record; LF
// line ends, upper case. Before the first record in each 64 KB above the
// first comes an extended linear address record.
std::string HexWriteText(const std::vector<uint8_t>& bytes,
                         ErasedRecords erased = ErasedRecords::LeftOut);

// The length of `bytes` without its trailing erased (0xFF) bytes.
size_t TrimErased(const std::vector<uint8_t>& bytes);

}  // namespace korvane
