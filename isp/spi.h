// A software SPI master on the adapter's lines: DTR drives MOSI, TXD through
// the break condition drives SCK, CTS reads MISO. Mode 0, most significant
// bit first.
#pragma once

#include <cstdint>

namespace korvane {

// Clocks `value` out on MOSI and keeps the eight bits read from MISO in
// LastSpiByte.
void SpiExchange(uint8_t value);
// The byte clocked in by the latest SpiExchange.
int LastSpiByte();

// One four-byte instruction; returns the byte clocked in during the fourth
// (the data of a read instruction).
int SpiInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);

}  // namespace korvane
