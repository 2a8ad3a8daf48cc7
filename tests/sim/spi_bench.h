// SPDX-License-Identifier: GPL-3.0-or-later
// A bare SPI master made of the serial procedures, and a fixture that puts
// the simulated adapter behind COM1. Written for these tests alone: the chip
// model is checked against something other than the programmer it serves.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "serial/serial.h"
#include "sim/sim.h"

namespace korvane::sim {

using Bytes = std::array<uint8_t, 4>;

// How long each SCK level and each MOSI setup is held, in ms; 0 leaves the
// pace to the line operations alone.
inline constexpr double kMicrosecond = 0.001;

// Mode 0, MSB first: MOSI set while SCK is low, MISO read while it is high.
inline uint8_t Exchange(uint8_t out, double holdMs = kMicrosecond) {
  int in = 0;
  for (int bit = 7; bit >= 0; --bit) {
    LineDtr(((out >> bit) & 1) != 0);
    if (holdMs > 0) ClockDelay(holdMs);
    LineTxd(true);
    if (holdMs > 0) ClockDelay(holdMs);
    in = (in << 1) | LineCts();
    LineTxd(false);
  }
  return static_cast<uint8_t>(in);
}

inline Bytes Send(const Bytes& instruction, double holdMs = kMicrosecond) {
  Bytes answer{};
  for (int i = 0; i < 4; ++i) answer[i] = Exchange(instruction[i], holdMs);
  return answer;
}

// RESET pulled low with SCK low, then left there for settleMs.
inline void PulseReset(double settleMs = 25) {
  LineTxd(false);
  LineDtr(false);
  LineRts(true);
  ClockDelay(1);
  LineRts(false);
  ClockDelay(settleMs);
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
    PortClose();
    Uninstall();
    SerialResetForTest();
  }

  // A new installation behind a freshly opened COM1.
  void Start(const Options& options) {
    PortClose();
    SerialResetForTest();
    Install(options);
    PortMapDevice(1, "sim");
    ASSERT_EQ(PortOpen("COM1:9600,N,8,1"), 1);
    ClockStart();
  }

  // Reset pulse and Programming Enable; true when the chip echoed 0x53.
  static bool EnterProgramming(double holdMs = kMicrosecond) {
    PulseReset();
    return Send({0xAC, 0x53, 0x00, 0x00}, holdMs)[2] == 0x53;
  }

  static uint8_t ReadFlash(int word, bool high) {
    return Send({static_cast<uint8_t>(high ? 0x28 : 0x20), static_cast<uint8_t>(word >> 8),
                 static_cast<uint8_t>(word), 0x00})[3];
  }
  static void LoadWord(int index, uint16_t value) {
    Send({0x40, 0x00, static_cast<uint8_t>(index), static_cast<uint8_t>(value)});
    Send({0x48, 0x00, static_cast<uint8_t>(index), static_cast<uint8_t>(value >> 8)});
  }
  static void LoadWholePage(uint16_t value) {
    for (int i = 0; i < 32; ++i) LoadWord(i, value);
  }
  // Word address as the programmer sends it: high 8 bits, then low 8 bits.
  static void WritePage(int wordAddress) {
    Send({0x4C, static_cast<uint8_t>(wordAddress >> 8), static_cast<uint8_t>(wordAddress), 0x00});
    ClockDelay(5);
  }
  static void ChipErase() {
    Send({0xAC, 0x80, 0x00, 0x00});
    ClockDelay(10);
  }
  static uint8_t ReadSignature(int index) {
    return Send({0x30, 0x00, static_cast<uint8_t>(index), 0x00})[3];
  }
};

}  // namespace korvane::sim
