#include "isp/spi.h"

#include <gtest/gtest.h>

#include "serial/serial.h"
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

TEST(SpiExchange, drivesMosiMostSignificantBitFirst) {
  SpiRecorder port;
  SpiExchange(0xAC);
  EXPECT_EQ(MosiAtRisingEdges(port.wire.escapes),
            (std::vector<bool>{true, false, true, false, true, true, false, false}));
  // Afterwards SCK is idle and MOSI holds the last bit sent.
  EXPECT_EQ(port.wire.escapes.back(), Escape::ClrBreak);
  EXPECT_FALSE(port.wire.sck);
  EXPECT_FALSE(port.wire.dtr);
  SpiExchange(0x01);
  EXPECT_TRUE(port.wire.dtr);
}

TEST(SpiExchange, readsMisoWhileSckIsHigh) {
  struct Case { uint8_t miso; int expected; };
  for (const Case c : {Case{0x00, 0x00}, Case{0xFF, 0xFF}, Case{0xA5, 0xA5}, Case{0x01, 0x01},
                       Case{0x80, 0x80}}) {
    SpiRecorder port;
    port.wire.miso = [&](size_t, const std::vector<uint8_t>&) { return c.miso; };
    SpiExchange(0x3C);
    EXPECT_EQ(LastSpiByte(), c.expected) << "MISO pattern " << int{c.miso};
    EXPECT_EQ(port.wire.mosiBytes, std::vector<uint8_t>{0x3C});
  }
}

TEST(SpiExchange, costsTwentyFourLineChangesAndEightStatusReadsPerByte) {
  SpiRecorder port;
  SpiExchange(0x55);
  EXPECT_EQ(port.wire.escapes.size(), 24u);
  EXPECT_EQ(port.wire.modemReads, 8);
}

TEST(SpiExchange, leavesZeroWhenNoPortIsOpen) {
  PortClose();
  SpiExchange(0xAC);
  EXPECT_EQ(LastSpiByte(), 0);
}

TEST(SpiInstruction, returnsTheByteReadDuringTheFourth) {
  SpiRecorder port;
  port.wire.miso = [](size_t n, const std::vector<uint8_t>&) { return uint8_t(0x10 + n); };
  EXPECT_EQ(SpiInstruction(0x30, 0x00, 0x01, 0x00), 0x13);
  EXPECT_EQ(port.wire.mosiBytes, (std::vector<uint8_t>{0x30, 0x00, 0x01, 0x00}));
}

}  // namespace
}  // namespace korvane
