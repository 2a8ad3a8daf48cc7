// SPDX-License-Identifier: GPL-3.0-or-later
// A bare SPI master made of the serial procedures on a port, and a fixture
// that puts the simulated adapter behind COM1 of a port of its own. Written
// for these tests alone: the chip model is checked against something other
// than the programmer it serves.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "serial/com_port.h"
#include "serial/serial.h"
#include "sim/sim.h"

namespace korvane::sim {

using Bytes = std::array<uint8_t, 4>;

// How long each SCK level and each MOSI setup is held, in ms; 0 leaves the
// pace to the line operations alone.
inline constexpr double kMicrosecond = 0.001;

// Mode 0, MSB first: MOSI set while SCK is low, MISO read while it is high.
inline uint8_t Exchange(ComPort& port, uint8_t out, double holdMs = kMicrosecond) {
  int in = 0;
  for (int bit = 7; bit >= 0; --bit) {
    port.LineDtr(((out >> bit) & 1) != 0);
    if (holdMs > 0) port.ClockDelay(holdMs);
    port.LineTxd(true);
    if (holdMs > 0) port.ClockDelay(holdMs);
    in = (in << 1) | port.LineCts();
    port.LineTxd(false);
  }
  return static_cast<uint8_t>(in);
}

inline Bytes Send(ComPort& port, const Bytes& instruction, double holdMs = kMicrosecond) {
  Bytes answer{};
  for (int i = 0; i < 4; ++i) answer[i] = Exchange(port, instruction[i], holdMs);
  return answer;
}

// RESET pulled low with SCK low, then left there for settleMs.
inline void PulseReset(ComPort& port, double settleMs = 25) {
  port.LineTxd(false);
  port.LineDtr(false);
  port.LineRts(true);
  port.ClockDelay(1);
  port.LineRts(false);
  port.ClockDelay(settleMs);
}

inline Options WithProfile(const WireProfile& profile) {
  Options options;
  options.profile = profile;
  return options;
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(Options{}); }
  void TearDown() override {
    port.PortClose();
    Uninstall();
    PortMapDevice(1, "");
  }

  // A new installation behind a freshly opened COM1.
  void Start(const Options& options) {
    port.PortClose();
    Install(options);
    PortMapDevice(1, "sim");
    ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
    port.ClockStart();
  }

  // The SPI master above on this fixture's port.
  uint8_t Exchange(uint8_t out, double holdMs = kMicrosecond) {
    return sim::Exchange(port, out, holdMs);
  }
  Bytes Send(const Bytes& instruction, double holdMs = kMicrosecond) {
    return sim::Send(port, instruction, holdMs);
  }
  void PulseReset(double settleMs = 25) { sim::PulseReset(port, settleMs); }

  // Reset pulse and Programming Enable; true when the chip echoed 0x53.
  bool EnterProgramming(double holdMs = kMicrosecond) {
    PulseReset();
    return Send({0xAC, 0x53, 0x00, 0x00}, holdMs)[2] == 0x53;
  }

  uint8_t ReadFlash(int word, bool high) {
    return Send({static_cast<uint8_t>(high ? 0x28 : 0x20), static_cast<uint8_t>(word >> 8),
                 static_cast<uint8_t>(word), 0x00})[3];
  }
  void LoadWord(int index, uint16_t value) {
    Send({0x40, 0x00, static_cast<uint8_t>(index), static_cast<uint8_t>(value)});
    Send({0x48, 0x00, static_cast<uint8_t>(index), static_cast<uint8_t>(value >> 8)});
  }
  void LoadWholePage(uint16_t value) {
    for (int i = 0; i < 32; ++i) LoadWord(i, value);
  }
  // Word address as the programmer sends it: high 8 bits, then low 8 bits.
  void WritePage(int wordAddress) {
    Send({0x4C, static_cast<uint8_t>(wordAddress >> 8), static_cast<uint8_t>(wordAddress), 0x00});
    port.ClockDelay(5);
  }
  void ChipErase() {
    Send({0xAC, 0x80, 0x00, 0x00});
    port.ClockDelay(10);
  }
  uint8_t ReadSignature(int index) {
    return Send({0x30, 0x00, static_cast<uint8_t>(index), 0x00})[3];
  }

  ComPort port;
};

}  // namespace korvane::sim
