// A software SPI master on the adapter's lines: DTR drives MOSI, TXD through
// the break condition drives SCK, CTS reads MISO. Mode 0, most significant
// bit first. Two links drive the same bits: the straightforward one sets
// every line for every bit and reads MISO for every bit; the fast one leaves
// out line changes that change nothing and MISO reads nobody looks at.
#pragma once

#include <cstdint>

namespace korvane {

enum class SpiLink { Straightforward, Fast };
void SpiUseLink(SpiLink link);
SpiLink SpiCurrentLink();

// Each SCK level is held at least this long from the moment it was set: more
// than two cycles of the chip's slowest (factory 1 MHz) clock.
inline constexpr double kSckHoldMs = 0.0025;

// Clocks `value` out on MOSI and keeps the eight bits read from MISO in
// LastSpiByte.
void SpiExchange(uint8_t value);
// Clocks `value` out where nobody reads what comes back. The fast link does
// not read MISO then, and LastSpiByte is 0 afterwards.
void SpiSend(uint8_t value);
// The byte clocked in by the latest SpiExchange.
int LastSpiByte();

// A four-byte instruction whose answer is not looked at.
void SpiSendInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
// A read instruction: three bytes out, then the answer clocked in during
// the fourth (which sends 0x00).
int SpiReadInstruction(uint8_t b1, uint8_t b2, uint8_t b3);

}  // namespace korvane
