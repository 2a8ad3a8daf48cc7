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
    ASSERT_EQ(PortOpen("COM1:115200,N,8,1"), 1);
    PortSetTimeouts(2);
    ClockStart();
  }
};

TEST_F(TargetProgram, echoesWhileRunningAndSaysNothingInReset) {
  LineRts(true);
  PortWriteByte('H');
  PortWriteByte('i');
  EXPECT_EQ(PortReadByte(), 'H');
  EXPECT_EQ(PortReadByte(), 'i');
  EXPECT_EQ(PortReadByte(), -1);

  LineRts(false);  // held in reset: no program runs
  PortWriteByte('x');
  TargetSend({1, 2, 3});
  ClockDelay(10);
  EXPECT_EQ(PortBytesWaiting(), 0u);
  EXPECT_EQ(PortReadByte(), -1);
}

TEST_F(TargetProgram, sentBytesArriveOneFrameAfterAnotherAtThePortsRate) {
  LineRts(true);
  TargetSend(std::vector<uint8_t>(100, 0x42));
  const int64_t frameNs = 10'000'000'000 / 115200;
  EXPECT_EQ(PortBytesWaiting(), 0u);
  ClockDelay(static_cast<double>(10 * frameNs) / 1e6);
  EXPECT_EQ(PortBytesWaiting(), 10u);
  uint8_t buffer[64];
  EXPECT_EQ(PortReadBytes(buffer, sizeof buffer), 10u);
  EXPECT_EQ(buffer[9], 0x42);
  EXPECT_EQ(TargetPending(), 90u);
  // A single read waits for the next byte when it is due within the time-out.
  EXPECT_EQ(PortReadByte(), 0x42);
  PortPurge();
  EXPECT_EQ(TargetPending(), 0u);
}

// Waits on the virtual clock until NowNs() has reached atNs.
void WaitUntilNs(int64_t atNs) {
  const int64_t left = atNs - NowNs();
  if (left > 0) ClockDelay((static_cast<double>(left) - 0.5) / 1e6);
}

TEST_F(TargetProgram, sendsOneAfterAnotherQueueTheirFramesBehindEachOther) {
  LineRts(true);
  const int64_t frameNs = 10'000'000'000 / 115200;
  const int64_t start = NowNs();
  TargetSend({1, 2, 3, 4, 5});
  TargetSend({6, 7, 8});
  // Half a frame after each stop bit, one more byte has come.
  for (size_t frames = 0; frames <= 10; ++frames) {
    WaitUntilNs(start + static_cast<int64_t>(frames) * frameNs + frameNs / 2);
    EXPECT_EQ(PortBytesWaiting(), std::min<size_t>(frames, 8)) << frames << " frames";
  }

  // On a line gone quiet a send starts now, not behind the frames still unread.
  TargetSend({9});
  WaitUntilNs(NowNs() + frameNs / 2);
  EXPECT_EQ(PortBytesWaiting(), 8u);
  WaitUntilNs(NowNs() + frameNs / 2 + 1);
  EXPECT_EQ(PortBytesWaiting(), 9u);
  uint8_t buffer[16];
  ASSERT_EQ(PortReadBytes(buffer, sizeof buffer), 9u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 9),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(TargetProgram, unpluggedAdapterCarriesNothing) {
  LineRts(true);
  SetFault(Fault::Unplugged);
  PortWriteByte('H');
  TargetSend({1, 2});
  ClockDelay(10);
  EXPECT_EQ(PortReadByte(), -1);
}

}  // namespace
}  // namespace korvane::sim
