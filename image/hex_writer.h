// Writing bytes as Intel HEX text, for saving what was read out of a chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// Data records of 16 bytes from address 0 (an extended linear address record
// before each further 64 KB), then the end record; LF line ends, upper case.
std::string HexWriteText(const std::vector<uint8_t>& bytes);

// The length of `bytes` without its trailing erased (0xFF) bytes.
size_t TrimErased(const std::vector<uint8_t>& bytes);

}  // namespace korvane
