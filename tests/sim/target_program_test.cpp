// SPDX-License-Identifier: GPL-3.0-or-later
// The target's program on the serial line: what the terminal talks to.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "serial/serial.h"
#include "tests/sim/spi_bench.h"

namespace korvane::sim {
namespace {

class TargetProgram : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ASSERT_EQ(port.PortOpen("COM1:115200,N,8,1"), 1);
    port.PortSetTimeouts(2);
    port.ClockStart();
  }
};

TEST_F(TargetProgram, echoesWhileRunningAndSaysNothingInReset) {
  port.LineRts(true);
  port.PortWriteByte('H');
  port.PortWriteByte('i');
  EXPECT_EQ(port.PortReadByte(), 'H');
  EXPECT_EQ(port.PortReadByte(), 'i');
  EXPECT_EQ(port.PortReadByte(), -1);

  port.LineRts(false);  // held in reset: no program runs
  port.PortWriteByte('x');
  TargetSend({1, 2, 3});
  port.ClockDelay(10);
  EXPECT_EQ(port.PortBytesWaiting(), 0u);
  EXPECT_EQ(port.PortReadByte(), -1);
}

TEST_F(TargetProgram, sentBytesArriveOneFrameAfterAnotherAtThePortsRate) {
  port.LineRts(true);
  TargetSend(std::vector<uint8_t>(100, 0x42));
  const int64_t frameNs = 10'000'000'000 / 115200;
  EXPECT_EQ(port.PortBytesWaiting(), 0u);
  port.ClockDelay(static_cast<double>(10 * frameNs) / 1e6);
  EXPECT_EQ(port.PortBytesWaiting(), 10u);
  uint8_t buffer[64];
  EXPECT_EQ(port.PortReadBytes(buffer, sizeof buffer), 10u);
  EXPECT_EQ(buffer[9], 0x42);
  EXPECT_EQ(TargetPending(), 90u);
  // A single read waits for the next byte when it is due within the time-out.
  EXPECT_EQ(port.PortReadByte(), 0x42);
  port.PortPurge();
  EXPECT_EQ(TargetPending(), 0u);
}

// Waits on the virtual clock until NowNs() has reached atNs.
void WaitUntilNs(ComPort& port, int64_t atNs) {
  const int64_t left = atNs - NowNs();
  if (left > 0) port.ClockDelay((static_cast<double>(left) - 0.5) / 1e6);
}

TEST_F(TargetProgram, sendsOneAfterAnotherQueueTheirFramesBehindEachOther) {
  port.LineRts(true);
  const int64_t frameNs = 10'000'000'000 / 115200;
  const int64_t start = NowNs();
  TargetSend({1, 2, 3, 4, 5});
  TargetSend({6, 7, 8});
  // Half a frame after each stop bit, one more byte has come.
  for (size_t frames = 0; frames <= 10; ++frames) {
    WaitUntilNs(port, start + static_cast<int64_t>(frames) * frameNs + frameNs / 2);
    EXPECT_EQ(port.PortBytesWaiting(), std::min<size_t>(frames, 8)) << frames << " frames";
  }

  // On a line gone quiet a send starts now, not behind the frames still unread.
  TargetSend({9});
  WaitUntilNs(port, NowNs() + frameNs / 2);
  EXPECT_EQ(port.PortBytesWaiting(), 8u);
  WaitUntilNs(port, NowNs() + frameNs / 2 + 1);
  EXPECT_EQ(port.PortBytesWaiting(), 9u);
  uint8_t buffer[16];
  ASSERT_EQ(port.PortReadBytes(buffer, sizeof buffer), 9u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 9),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(TargetProgram, unpluggedAdapterCarriesNothing) {
  port.LineRts(true);
  SetFault(Fault::Unplugged);
  port.PortWriteByte('H');
  TargetSend({1, 2});
  port.ClockDelay(10);
  EXPECT_EQ(port.PortReadByte(), -1);
}

}  // namespace
}  // namespace korvane::sim
