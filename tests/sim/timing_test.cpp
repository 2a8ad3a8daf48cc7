// SPDX-License-Identifier: GPL-3.0-or-later
// The timing the simulated ATmega8 demands: the self-timed waits after
// writes, and SCK phases measured against the clock the fuses selected.
#include <gtest/gtest.h>

#include <string>

#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/sim/spi_bench.h"

namespace korvane::sim {
namespace {

using Timing = SimTest;

struct BusyCase {
  const char* what;  // as the violation text names it
  Bytes instruction;
  double needsMs;
};

const BusyCase kBusyCases[] = {
    {"chip erase", {0xAC, 0x80, 0x00, 0x00}, 9},   {"page write", {0x4C, 0x00, 0x40, 0x00}, 4.5},
    {"EEPROM write", {0xC0, 0x00, 0x10, 0x77}, 9}, {"fuse write", {0xAC, 0xA0, 0xE1, 0xE1}, 4.5},
    {"fuse write", {0xAC, 0xA8, 0xD9, 0xD9}, 4.5}, {"lock write", {0xAC, 0xE0, 0x00, 0xFF}, 4.5},
};

TEST_F(Timing, NextInstructionWaitsTillTheWriteIsDone) {
  // The next instruction's first rising edge comes a few microseconds after
  // the wait: one line call, the 1 us MOSI setup, another line call.
  for (const BusyCase& c : kBusyCases) {
    for (const double marginMs : {-0.05, +0.05}) {
      SCOPED_TRACE(std::string(c.what) + (marginMs < 0 ? " too early" : " in time"));
      Start(Options{});
      ASSERT_TRUE(EnterProgramming());
      Send(c.instruction);
      port.ClockDelay(c.needsMs + marginMs);
      const bool early = marginMs < 0;
      EXPECT_EQ(ReadSignature(0), early ? 0xFF : 0x1E);
      EXPECT_EQ(Count().violations, early ? 1u : 0u);
      if (early) {
        ASSERT_EQ(Violations().size(), 1u);
        EXPECT_NE(Violations()[0].find(c.what), std::string::npos) << Violations()[0];
        EXPECT_TRUE(Events().back().ignored);
      }
    }
  }
}

TEST_F(Timing, InstructionDuringPageWriteHasNoEffect) {
  ASSERT_TRUE(EnterProgramming());
  LoadWholePage(0x0000);
  Send({0x4C, 0x00, 0x00, 0x00});
  port.ClockDelay(1.195);  // the first rising edge follows 5 us later
  Send({0xC0, 0x00, 0x05, 0x00});
  port.ClockDelay(10);
  EXPECT_EQ(Chip().eeprom[5], 0xFF);
  EXPECT_EQ(Chip().flash[0], 0x00);
  ASSERT_EQ(Violations().size(), 1u);
  EXPECT_NE(Violations()[0].find("1.20 ms"), std::string::npos) << Violations()[0];
  EXPECT_NE(Violations()[0].find("4.5 ms"), std::string::npos) << Violations()[0];
  // The chip kept its bit count: the next instruction is understood.
  EXPECT_EQ(ReadSignature(1), 0x93);
}

// With no waits in the bit loop, SCK is high for one modem read and one line
// call and low for two line calls, so the profile sets both phases exactly.
TEST_F(Timing, SckPhasesMustBeLongerThanTwoCpuCyclesBelowTwelveMhz) {
  struct Case {
    uint8_t fuseLow;
    uint32_t externalHz;
    int64_t lineNs, modemNs;
    bool accepted;
  };
  const Case cases[] = {
      {0xE1, 0, 1000, 1000, false},  // 1 MHz internal: 2000 ns is not longer than 2 cycles
      {0xE1, 0, 1001, 1001, true},
      {0xE1, 0, 1500, 400, false},  // only the high phase too short
      {0xE1, 0, 900, 1200, false},  // only the low phase too short
      {0xE4, 0, 125, 125, false},   // 8 MHz internal: 250 ns
      {0xE4, 0, 126, 126, true},
      {0xEF, 16'000'000, 93, 93, false},  // 16 MHz crystal: 3 cycles, 187.5 ns
      {0xEF, 16'000'000, 94, 94, true},
      {0xE9, 0, 30517, 30517, false},  // 32.768 kHz crystal: 61035 ns
      {0xE9, 0, 30518, 30518, true},
      {0xE0, 2'000'000, 500, 500, false},  // external 2 MHz clock: 1000 ns
      {0xE0, 2'000'000, 501, 501, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "fuse low " << std::hex << int{c.fuseLow} << std::dec << ", line " << c.lineNs
                 << " ns, modem " << c.modemNs << " ns");
    Options options = WithProfile({"test", c.lineNs, c.modemNs, 0, 0});
    if (c.externalHz != 0) options.externalClockHz = c.externalHz;
    Start(options);
    Chip().fuseLow = c.fuseLow;
    PulseReset();
    EXPECT_EQ(Send({0xAC, 0x53, 0x00, 0x00}, 0)[2], c.accepted ? 0x53 : 0x00);
    EXPECT_EQ(Count().violations, c.accepted ? 0u : 1u);
  }
}

// ClockDelay rounds up to whole ticks (ns here); half a tick less lands on ns.
void WaitNs(ComPort& port, int64_t ns) { port.ClockDelay((static_cast<double>(ns) - 0.5) / 1e6); }

// An instruction clocked in on a free wire, each bit's MOSI set setupNs
// before SCK rises and, for holdNs >= 0, flipped holdNs after it while SCK
// is still high. Both SCK levels last at least 3 us.
Bytes SendWithMosiTiming(ComPort& port, const Bytes& instruction, int64_t setupNs, int64_t holdNs) {
  Bytes answer{};
  for (int i = 0; i < 4; ++i) {
    int in = 0;
    for (int bit = 7; bit >= 0; --bit) {
      const bool level = ((instruction[i] >> bit) & 1) != 0;
      WaitNs(port, 3000);
      port.LineDtr(level);
      WaitNs(port, setupNs);
      port.LineTxd(true);
      in = (in << 1) | port.LineCts();
      if (holdNs >= 0) {
        WaitNs(port, holdNs);
        port.LineDtr(!level);
      }
      WaitNs(port, 3000);
      port.LineTxd(false);
    }
    answer[i] = static_cast<uint8_t>(in);
  }
  return answer;
}

TEST_F(Timing, MosiSetUpOneCycleBeforeSckRisesAndHeldTwoAfter) {
  struct Case {
    uint8_t fuseLow;
    int64_t setupNs, holdNs;  // holdNs < 0: MOSI only moves while SCK is low
    const char* violation;    // nullptr: the instruction is taken
  };
  const Case cases[] = {
      {0xE1, 1000, -1, nullptr},  // 1 MHz: exactly one cycle is enough
      {0xE1, 999, -1, "MOSI set 0.999 us before SCK rise, needs 1.000 us at 1 MHz"},
      {0xE1, 400, -1, "MOSI set 0.400 us before SCK rise, needs 1.000 us at 1 MHz"},
      {0xE1, 1000, 2000, nullptr},  // and exactly two cycles of hold
      {0xE1, 1000, 1999, "MOSI changed 1.999 us after SCK rise, needs 2.000 us at 1 MHz"},
      {0xE1, 5000, 400, "MOSI changed 0.400 us after SCK rise, needs 2.000 us at 1 MHz"},
      {0xE4, 125, 250, nullptr},  // 8 MHz internal
      {0xE4, 124, -1, "MOSI set 0.124 us before SCK rise, needs 0.125 us at 8 MHz"},
      {0xE4, 125, 249, "MOSI changed 0.249 us after SCK rise, needs 0.250 us at 8 MHz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "fuse low " << std::hex << int{c.fuseLow} << std::dec << ", set-up "
                 << c.setupNs << " ns, hold " << c.holdNs << " ns");
    Start(WithProfile(IdealProfile()));
    Chip().fuseLow = c.fuseLow;
    PulseReset();
    const bool taken = c.violation == nullptr;
    EXPECT_EQ(SendWithMosiTiming(port, {0xAC, 0x53, 0x00, 0x00}, c.setupNs, c.holdNs)[2],
              taken ? 0x53 : 0x00);
    // Every bit broke the rule; the instruction counts once.
    EXPECT_EQ(Count().violations, taken ? 0u : 1u);
    if (!taken) {
      ASSERT_EQ(Violations().size(), 1u);
      EXPECT_EQ(Violations()[0], c.violation);
      ASSERT_FALSE(Events().empty());
      EXPECT_TRUE(Events().back().ignored);
    }
  }
}

TEST_F(Timing, OneMicrosecondPulsesNeedTheEightMhzClockFromTheNextReset) {
  Start(WithProfile(IdealProfile()));
  const double fast = kMicrosecond;
  const double slow = 5 * kMicrosecond;

  PulseReset();
  EXPECT_NE(Send({0xAC, 0x53, 0x00, 0x00}, fast)[2], 0x53);
  EXPECT_EQ(Count().violations, 1u);
  ASSERT_EQ(Violations().size(), 1u);
  EXPECT_NE(Violations()[0].find("SCK"), std::string::npos) << Violations()[0];

  // The spoilt instruction still counted its 32 bits: a slow one now fits.
  EXPECT_EQ(Send({0xAC, 0x53, 0x00, 0x00}, slow)[2], 0x53);
  Send({0xAC, 0xA0, 0xE4, 0xE4}, slow);  // CKSEL 0100: internal 8 MHz
  port.ClockDelay(5);
  ASSERT_EQ(Chip().fuseLow, 0xE4);
  EXPECT_EQ(Send({0x30, 0x00, 0x00, 0x00}, slow)[3], 0x1E);

  EXPECT_EQ(Send({0x30, 0x00, 0x00, 0x00}, fast)[3], 0xFF) << "still 1 MHz until a reset";
  EXPECT_EQ(Count().violations, 2u);

  PulseReset();
  EXPECT_EQ(Send({0xAC, 0x53, 0x00, 0x00}, fast)[2], 0x53);
  EXPECT_EQ(Send({0x30, 0x00, 0x00, 0x00}, fast)[3], 0x1E);
  EXPECT_EQ(Count().violations, 2u);
}

}  // namespace
}  // namespace korvane::sim
