// SPDX-License-Identifier: GPL-3.0-or-later
// Receive errors: Win32's error mask as counts, and the serial layer keeping
// a running total across the calls and reopens of its ports.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "serial/com_port.h"
#include "serial/platform.h"
#include "serial/serial.h"
#include "tests/support/registry_scope.h"
#include "tests/support/serial_fakes.h"

namespace korvane {
namespace {

using platform::ReceiveErrorCounts;

// Checks how receive errors are counted, first in the function that turns an error mask into
// counts, then in the total that ComPort keeps. COM1 sits on a line that reports errors and COM2
// on one that does not. Happen leaves errors on COM1's line, and PortReceiveErrors collects them
// into the total of its ComPort. Counts are compared as text, so a mismatch prints all three
// numbers and whether they were reported.
std::string Describe(const ReceiveErrorCounts& c) {
  return std::string(c.reported ? "" : "not reported ") + "overrun " + std::to_string(c.overrun) +
         ", framing " + std::to_string(c.framing) + ", parity " + std::to_string(c.parity);
}

ReceiveErrorCounts Counts(uint32_t overrun, uint32_t framing, uint32_t parity) {
  ReceiveErrorCounts c;
  c.reported = true;
  c.overrun = overrun;
  c.framing = framing;
  c.parity = parity;
  return c;
}

TEST(CountCommErrors, eachReceiveFlagCountsOnceAndOtherBitsNotAtAll) {
  // The numbers are the system's own CE_ values, written out.
  constexpr uint32_t kRxOver = 0x0001, kOverrun = 0x0002, kParity = 0x0004, kFrame = 0x0008;
  constexpr uint32_t kBreak = 0x0010, kTxFull = 0x0100, kMode = 0x8000;
  struct Case {
    uint32_t mask;
    ReceiveErrorCounts counts;
  };
  // Two flags feed the overrun count, so both together give 2, and a mask with all bits set gives
  // 2, 1, 1. Break, transmit and mode bits add nothing.
  for (const Case& c :
       {Case{0, Counts(0, 0, 0)}, Case{kRxOver, Counts(1, 0, 0)}, Case{kOverrun, Counts(1, 0, 0)},
        Case{kRxOver | kOverrun, Counts(2, 0, 0)}, Case{kParity, Counts(0, 0, 1)},
        Case{kFrame, Counts(0, 1, 0)}, Case{kFrame | kBreak, Counts(0, 1, 0)},
        Case{kBreak | kTxFull | kMode, Counts(0, 0, 0)}, Case{0xFFFFFFFF, Counts(2, 1, 1)}}) {
    EXPECT_EQ(Describe(platform::CountCommErrors(c.mask)), Describe(c.counts)) << c.mask;
  }
}

class ReceiveErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    line = std::make_shared<fakes::FakeLine>();
    // Giving this a value is what makes the line report. Happen dereferences it, so it must be set
    // first; the line behind COM2 is left without one.
    line->receiveErrors = ReceiveErrorCounts{};
    registry.Backend("fake", fakes::FakeBackend(line));
    registry.Backend("silent", fakes::FakeBackend(std::make_shared<fakes::FakeLine>()));
    registry.MapDevice(1, "fake");
    registry.MapDevice(2, "silent");
  }
  // Adds to what is already waiting, so errors pile up until the port is asked.
  void Happen(uint32_t overrun, uint32_t framing, uint32_t parity) {
    line->receiveErrors->Add(Counts(overrun, framing, parity));
  }

  std::shared_ptr<fakes::FakeLine> line;
  testing::RegistryScope registry;
  ComPort port;
};

TEST_F(ReceiveErrors, addUpOverTheCallsOfOnePort) {
  ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  EXPECT_EQ(Describe(port.PortReceiveErrors()), Describe(Counts(0, 0, 0)));
  Happen(0, 2, 0);
  EXPECT_EQ(Describe(port.PortReceiveErrors()), Describe(Counts(0, 2, 0)));
  // Nothing new has happened, so asking again must return the same total instead of adding the 2
  // once more.
  EXPECT_EQ(Describe(port.PortReceiveErrors()), Describe(Counts(0, 2, 0))) << "counted twice";
  Happen(1, 1, 3);
  EXPECT_EQ(Describe(port.PortReceiveErrors()), Describe(Counts(1, 3, 3)));
  EXPECT_STREQ(port.PortLastError().op, "");
}

// A reopen (a new rate on the Terminal page) must neither lose what the old
// port saw last nor start the total over.
TEST_F(ReceiveErrors, surviveReopensAndPortsThatDoNotReport) {
  ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  Happen(0, 1, 0);
  // The framing error has not been queried yet, so the reopen has to collect it before the old
  // port goes away.
  ASSERT_EQ(port.PortOpen("COM1:115200,N,8,1"), 1);  // not asked before the close
  Happen(2, 0, 0);
  EXPECT_EQ(Describe(port.PortReceiveErrors()), Describe(Counts(2, 1, 0)));

  ASSERT_EQ(port.PortOpen("COM2:9600,N,8,1"), 1);
  ReceiveErrorCounts silent = Counts(2, 1, 0);
  // The numbers stay, but the reported flag follows the port that is open now: false on a port
  // that does not report, and false with no port.
  silent.reported = false;
  EXPECT_EQ(Describe(port.PortReceiveErrors()), Describe(silent));
  port.PortClose();
  EXPECT_EQ(Describe(port.PortReceiveErrors()), Describe(silent)) << "without a port";

  // Another port object counts for itself alone.
  ComPort other;
  EXPECT_EQ(Describe(other.PortReceiveErrors()), "not reported overrun 0, framing 0, parity 0");
}

TEST_F(ReceiveErrors, aFailedQueryIsKeptAndCountsNothing) {
  ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  Happen(0, 0, 1);
  EXPECT_EQ(port.PortReceiveErrors().parity, 1u);
  line->failing.insert("ReceiveErrors");
  // Happens while queries fail, so it stays on the line and the total remains 1.
  Happen(0, 0, 1);
  EXPECT_EQ(port.PortReceiveErrors().parity, 1u);
  EXPECT_STREQ(port.PortLastError().op, "ReceiveErrors");
  line->failing.clear();
  // The successful query brings in the error left waiting: 1 + 1 = 2.
  EXPECT_EQ(port.PortReceiveErrors().parity, 2u) << "what the port still holds comes later";
}

}  // namespace
}  // namespace korvane
