// SPDX-License-Identifier: GPL-3.0-or-later
// The adapter driven as pins rather than through a serial port (the way the
// FT232R model drives it): the chip hears the same, the faults apply the same,
// and the time spent there is wire time. Also the shortest SCK levels the
// chip reports, which every backend's timing is judged by.
#include <gtest/gtest.h>

#include <cstdint>

#include "serial/platform.h"
#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/sim/spi_bench.h"

namespace korvane::sim {
namespace {

// Lines as the door sees them, each change one AdapterDrive.
struct Pins {
  bool mosi = false, reset = false, sck = false;
  void Drive() const { AdapterDrive(mosi, reset, sck); }
};

// Mode 0, MSB first, each SCK level lasting levelNs; MISO read just before
// the fall, as a sampling backend reads it.
uint8_t DoorExchange(Pins& pins, uint8_t out, int64_t levelNs) {
  int in = 0;
  for (int bit = 7; bit >= 0; --bit) {
    pins.mosi = ((out >> bit) & 1) != 0;
    pins.Drive();
    SpendWire(levelNs);
    pins.sck = true;
    pins.Drive();
    SpendWire(levelNs);
    in = (in << 1) | (AdapterCts() ? 1 : 0);
    pins.sck = false;
    pins.Drive();
  }
  return static_cast<uint8_t>(in);
}

Bytes DoorSend(Pins& pins, const Bytes& instruction, int64_t levelNs = 2'500) {
  Bytes answer{};
  for (int i = 0; i < 4; ++i) answer[i] = DoorExchange(pins, instruction[i], levelNs);
  return answer;
}

void DoorReset(Pins& pins) {
  pins = Pins{};
  pins.reset = true;
  pins.Drive();
  SpendWire(1'000'000);
  pins.reset = false;
  pins.Drive();
  SpendWire(25'000'000);
}

class AdapterDoor : public ::testing::Test {
 protected:
  void TearDown() override { Uninstall(); }
};

TEST_F(AdapterDoor, ChipHearsThePinsAndTheTimeIsWireTime) {
  Install(WithProfile(IdealProfile()));
  Pins pins;
  const int64_t start = NowNs();
  DoorReset(pins);
  EXPECT_EQ(DoorSend(pins, {0xAC, 0x53, 0x00, 0x00})[2], 0x53);
  EXPECT_EQ(DoorSend(pins, {0x30, 0x00, 0x01, 0x00})[3], 0x93);
  EXPECT_EQ(Count().instructions, 2u);
  EXPECT_EQ(Count().violations, 0u);

  const int64_t spent = 26'000'000 + 2 * 32 * 2 * 2'500;
  EXPECT_EQ(NowNs() - start, spent);
  EXPECT_EQ(Count().wireNs, spent);
  EXPECT_EQ(Count().waitNs, 0);
  // Level changes are edges; no escape call or modem read was made.
  EXPECT_EQ(Count().sckEdges, 2u * 64u);
  EXPECT_EQ(Count().rtsEdges, 2u);
  EXPECT_GT(Count().dtrEdges, 0u);
  EXPECT_EQ(Count().dtrCalls + Count().rtsCalls + Count().breakCalls + Count().modemReads, 0u);
  EXPECT_EQ(Count().shortestSckLowNs, 2'500);
  EXPECT_EQ(Count().shortestSckHighNs, 2'500);
}

TEST_F(AdapterDoor, FaultsApplyAsOnThePort) {
  struct Case {
    Fault fault;
    uint8_t echo;       // third byte of Programming Enable
    bool ctsAfter;      // CTS once the chip is in programming mode and idle
    uint64_t spiBytes;  // what reached the chip
  };
  const Case cases[] = {
      {Fault::None, 0x53, false, 4},         {Fault::Unplugged, 0x00, false, 0},
      {Fault::NoSupply, 0x00, false, 0},     {Fault::MisoStuckHigh, 0xFF, true, 4},
      {Fault::MisoStuckLow, 0x00, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    Options options = WithProfile(IdealProfile());
    options.fault = c.fault;
    Install(options);
    Pins pins;
    DoorReset(pins);
    EXPECT_EQ(DoorSend(pins, {0xAC, 0x53, 0x00, 0x00})[2], c.echo);
    EXPECT_EQ(AdapterCts(), c.ctsAfter);
    EXPECT_EQ(Count().spiBytes, c.spiBytes);
  }
}

TEST_F(AdapterDoor, AdapterPulledMidPageThroughTheDoorToo) {
  Options options = WithProfile(IdealProfile());
  options.fault = Fault::PulledMidPage;
  options.pulledAfterLoads = 3;
  Install(options);
  Pins pins;
  DoorReset(pins);
  ASSERT_EQ(DoorSend(pins, {0xAC, 0x53, 0x00, 0x00})[2], 0x53);
  DoorSend(pins, {0xAC, 0x80, 0x00, 0x00});
  SpendWire(10'000'000);
  for (int i = 0; i < 5; ++i) DoorSend(pins, {0x40, 0x00, static_cast<uint8_t>(i), 0x00});
  EXPECT_EQ(Count().instructions, 2u + 3u) << "nothing after the third load reaches the chip";
  EXPECT_EQ(DoorSend(pins, {0x30, 0x00, 0x00, 0x00})[3], 0x00);
}

TEST_F(AdapterDoor, VirtualClockOnlyWhileInstalledWithOne) {
  EXPECT_EQ(VirtualClockOrNull(), nullptr);
  Install(Options{});
  const std::shared_ptr<platform::Clock> clock = VirtualClockOrNull();
  ASSERT_NE(clock, nullptr);
  const int64_t before = clock->Now();
  SpendWire(1'234);
  EXPECT_EQ(clock->Now() - before, 1'234);
  Options real;
  real.virtualClock = false;
  Install(real);
  EXPECT_EQ(VirtualClockOrNull(), nullptr);
  // A model's port may hold it past the Install it came from.
  clock->SpinUntil(clock->Now() + 10);
  EXPECT_EQ(clock->Now() - before, 1'234 + 10);
  Uninstall();
  EXPECT_EQ(VirtualClockOrNull(), nullptr);
}

using ShortestSck = SimTest;

// With no waits in the bit loop, SCK is low for two line calls and high for
// one modem read and one line call.
TEST_F(ShortestSck, IsTheShortestLevelSeenInProgrammingAndResetsWithTheCounters) {
  Start(WithProfile({"test", 1'500, 400, 0, 0}));
  // Levels while RESET is high do not count: the target's program has the pins.
  port.LineRts(true);
  for (int i = 0; i < 4; ++i) port.LineTxd(i % 2 == 0);
  EXPECT_EQ(Count().shortestSckLowNs, 0);
  EXPECT_EQ(Count().shortestSckHighNs, 0);

  PulseReset();
  Send({0xAC, 0x53, 0x00, 0x00}, 0);
  EXPECT_EQ(Count().shortestSckLowNs, 3'000);
  EXPECT_EQ(Count().shortestSckHighNs, 1'900);
  Send({0x30, 0x00, 0x00, 0x00}, kMicrosecond);
  EXPECT_EQ(Count().shortestSckLowNs, 3'000) << "longer levels leave the minimum";

  ResetCounters();
  EXPECT_EQ(Count().shortestSckLowNs, 0);
  EXPECT_EQ(Count().shortestSckHighNs, 0);
  Send({0x30, 0x00, 0x00, 0x00}, kMicrosecond);
  EXPECT_EQ(Count().shortestSckLowNs, 4'000);
  EXPECT_EQ(Count().shortestSckHighNs, 2'900);
}

// The serial layer counts a hold from the end of the call that set the
// level, which is where the adapter puts the change: on 2 us calls the chip
// sees every SCK level exactly as long as the schedule asks.
TEST_F(ShortestSck, ScheduleOnTwoMicrosecondCallsGivesTheChipItsHoldsExactly) {
  Start(WithProfile(NativeUartProfile()));
  PulseReset();
  LineSchedule schedule;
  bool mosi = false;
  const Bytes enable = {0xAC, 0x53, 0x00, 0x00};
  for (int i = 0; i < 4; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool b = ((enable[i] >> bit) & 1) != 0;
      if (b != mosi) schedule.Change(Line::Dtr, b, 0);
      mosi = b;
      schedule.Change(Line::Txd, true, 2'500, 1'000);
      if (i == 2) schedule.SampleMiso();  // where the echo comes
      schedule.Change(Line::Txd, false, 2'500);
    }
  }
  const ScheduleResult result = port.PortRunSchedule(schedule);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.miso.size(), 8u);
  int echo = 0;
  for (uint8_t bit : result.miso) echo = echo * 2 + bit;
  EXPECT_EQ(echo, 0x53);
  EXPECT_EQ(Count().violations, 0u);
  EXPECT_EQ(Count().shortestSckLowNs, 2'500);
  EXPECT_EQ(Count().shortestSckHighNs, 2'500);
}

}  // namespace
}  // namespace korvane::sim
