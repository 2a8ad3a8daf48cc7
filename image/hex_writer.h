// Writing bytes as Intel HEX text, for saving what was read out of a chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// Data records of 16 bytes at their own addresses, then the end record; LF
// line ends, upper case. A record whose bytes are all erased (0xFF) is left
// out: the gap it leaves reads back as erased. Before the first record in
// each 64 KB above the first comes an extended linear address record.
std::string HexWriteText(const std::vector<uint8_t>& bytes);

// The length of `bytes` without its trailing erased (0xFF) bytes.
size_t TrimErased(const std::vector<uint8_t>& bytes);

}  // namespace korvane
