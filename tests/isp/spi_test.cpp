// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/spi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "serial/com_port.h"
#include "tests/isp/spi_recorder.h"

namespace korvane {
namespace {

using platform::Escape;
using testing::SpiRecorder;

// MOSI level at every rising SCK edge.
std::vector<bool> MosiAtRisingEdges(const std::vector<Escape>& escapes) {
  std::vector<bool> levels;
  bool dtr = false;
  for (Escape e : escapes) {
    if (e == Escape::SetDtr) dtr = true;
    if (e == Escape::ClrDtr) dtr = false;
    if (e == Escape::SetBreak) levels.push_back(dtr);
  }
  return levels;
}

class EachLink : public ::testing::TestWithParam<SpiLink> {};

INSTANTIATE_TEST_SUITE_P(SpiExchange, EachLink,
                         ::testing::Values(SpiLink::Straightforward, SpiLink::Fast));

TEST_P(EachLink, drivesMosiMostSignificantBitFirst) {
  SpiRecorder port(GetParam());
  SpiExchange(port.job, 0xAC);
  EXPECT_EQ(MosiAtRisingEdges(port.wire.escapes),
            (std::vector<bool>{true, false, true, false, true, true, false, false}));
  // Afterwards SCK is idle and MOSI holds the last bit sent.
  EXPECT_EQ(port.wire.escapes.back(), Escape::ClrBreak);
  EXPECT_FALSE(port.wire.sck);
  EXPECT_FALSE(port.wire.dtr);
  SpiSend(port.job, 0x01);
  EXPECT_TRUE(port.wire.dtr);
  SpiSend(port.job, 0x80);
  EXPECT_EQ(port.wire.mosiBytes, (std::vector<uint8_t>{0xAC, 0x01, 0x80}));
}

TEST_P(EachLink, readsMisoWhileSckIsHigh) {
  for (const uint8_t miso : std::initializer_list<uint8_t>{0x00, 0xFF, 0xA5, 0x01, 0x80}) {
    SpiRecorder port(GetParam());
    port.wire.miso = [&](size_t, const std::vector<uint8_t>&) { return miso; };
    SpiExchange(port.job, 0x3C);
    EXPECT_EQ(port.job.lastSpiByte, miso);
    EXPECT_EQ(port.wire.mosiBytes, std::vector<uint8_t>{0x3C});
  }
}

TEST_P(EachLink, readInstructionReturnsTheByteClockedInDuringTheFourth) {
  SpiRecorder port(GetParam());
  port.wire.miso = [](size_t n, const std::vector<uint8_t>&) { return uint8_t(0x10 + n); };
  EXPECT_EQ(SpiReadInstruction(port.job, 0x30, 0x00, 0x01), 0x13);
  EXPECT_EQ(port.wire.mosiBytes, (std::vector<uint8_t>{0x30, 0x00, 0x01, 0x00}));
}

TEST_P(EachLink, leavesZeroWhenNoPortIsOpen) {
  ComPort closed;
  IspJob job = JobOn(closed);
  job.link = GetParam();
  SpiExchange(job, 0xAC);
  EXPECT_EQ(job.lastSpiByte, 0);
}

TEST(SpiStraightforwardLink, setsEveryLineAndReadsEveryBit) {
  SpiRecorder port(SpiLink::Straightforward);
  SpiExchange(port.job, 0x55);
  SpiSend(port.job, 0x00);
  EXPECT_EQ(port.wire.escapes.size(), 48u);
  EXPECT_EQ(port.wire.modemReads, 16);
}

TEST(SpiFastLink, leavesOutChangesThatChangeNothingAndUnreadBits) {
  struct Case {
    uint8_t before, value;
    bool read;
    size_t dtrChanges;
    int modemReads;
  };
  // Each case starts with MOSI known low (after a first byte 0x00).
  const Case cases[] = {
      {0x00, 0x00, false, 0, 0}, {0x00, 0xFF, false, 1, 0}, {0x00, 0xAC, true, 6, 8},
      {0x00, 0x01, true, 1, 8},  {0xFF, 0xFF, false, 0, 0}, {0xFF, 0x00, false, 1, 0},
  };
  for (const Case& c : cases) {
    SpiRecorder port;
    SpiSend(port.job, 0x00);
    SpiSend(port.job, c.before);
    port.wire.escapes.clear();
    port.wire.modemReads = 0;
    if (c.read)
      SpiExchange(port.job, c.value);
    else
      SpiSend(port.job, c.value);
    size_t dtr = 0, sck = 0;
    for (Escape e : port.wire.escapes) {
      if (e == Escape::SetDtr || e == Escape::ClrDtr) ++dtr;
      if (e == Escape::SetBreak || e == Escape::ClrBreak) ++sck;
    }
    EXPECT_EQ(dtr, c.dtrChanges) << int{c.before} << " then " << int{c.value};
    EXPECT_EQ(sck, 16u);
    EXPECT_EQ(port.wire.modemReads, c.modemReads);
  }
}

TEST(SpiFastLink, setsMosiOnceWhenItsLevelIsNotKnown) {
  SpiRecorder port;  // a fresh open: nothing known about DTR
  SpiSend(port.job, 0x00);
  EXPECT_EQ(port.wire.escapes.front(), Escape::ClrDtr);
}

}  // namespace
}  // namespace korvane
