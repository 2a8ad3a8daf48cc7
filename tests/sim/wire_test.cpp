// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated adapter as the serial layer sees it: what each operation
// costs on the virtual clock, how operations are counted, what opening a
// port does to the lines, and the wiring faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/sim/spi_bench.h"

namespace korvane::sim {
namespace {

using Wire = SimTest;

// Waits and line operations are booked separately: ClockDelay and ClockSleep add to waitNs and
// leave wireNs at zero. ClockMs counts from the ClockStart call in the fixture's Start.
TEST_F(Wire, WaitsAdvanceTheVirtualClockExactly) {
  const int64_t start = NowNs();
  port.ClockDelay(10);
  EXPECT_EQ(NowNs() - start, 10'000'000);
  EXPECT_EQ(Count().waitNs, 10'000'000);
  port.ClockSleep(5);
  EXPECT_EQ(NowNs() - start, 15'000'000);
  EXPECT_EQ(Count().waitNs, 15'000'000);
  EXPECT_EQ(Count().wireNs, 0);
  EXPECT_DOUBLE_EQ(port.ClockMs(), 15.0);
}

// The first profile has four different costs, so an operation charged from the wrong field fails
// here even if the stock profiles happen to share values.
TEST_F(Wire, EachOperationCostsWhatItsProfileSays) {
  const WireProfile profiles[] = {
      {"distinct", 1'100, 2'200, 3'300, 4'400},
      NativeUartProfile(),
      UsbSerialProfile(),
      IdealProfile(),
  };
  // A byte with start and stop bit is 10 bits; at 9600 baud that is 1,041,666 ns, cut to whole
  // nanoseconds.
  const int64_t frameAt9600 = 10'000'000'000 / 9600;
  for (const WireProfile& p : profiles) {
    SCOPED_TRACE(p.name);
    Start(WithProfile(p));
    struct Op {
      const char* name;
      std::function<void()> run;
      int64_t costNs;
    };
    // A purge costs two queue reads. The empty read is charged its full time-out of 301 ms
    // whatever the profile. LineRts(true) comes early in the list and lets the target run, which
    // is why the byte written later is echoed.
    const Op ops[] = {
        {"LineDtr", [this] { port.LineDtr(true); }, p.lineChangeNs},
        {"LineRts", [this] { port.LineRts(true); }, p.lineChangeNs},
        {"LineTxd", [this] { port.LineTxd(true); }, p.lineChangeNs},
        {"LineCts", [this] { port.LineCts(); }, p.modemReadNs},
        {"PortBytesWaiting", [this] { port.PortBytesWaiting(); }, p.queueReadNs},
        {"PortPurge", [this] { port.PortPurge(); }, 2 * p.queueReadNs},
        {"PortReadByte, nothing there", [this] { EXPECT_EQ(port.PortReadByte(), -1); },
         301'000'000},
        // The running target echoes it; ends the list so no read meets the echo.
        {"PortWriteByte", [this] { port.PortWriteByte(0x55); }, frameAt9600 + p.byteOverheadNs},
        {"ClockMs", [this] { port.ClockMs(); }, 0},
    };
    for (const Op& op : ops) {
      SCOPED_TRACE(op.name);
      const int64_t now = NowNs();
      const int64_t wire = Count().wireNs;
      op.run();
      EXPECT_EQ(NowNs() - now, op.costNs);
      // The whole cost goes to wireNs, including the time a read spends waiting for a byte that
      // doesn't come.
      EXPECT_EQ(Count().wireNs - wire, op.costNs);
    }
    EXPECT_EQ(Count().waitNs, 0);
  }
}

// Opening the port leaves RTS off, which holds the target in reset, so the written byte is not
// echoed and the read runs into its time-out. One frame at 115200 baud is 86,805 ns, and a
// time-out setting of 2 ms costs 3 ms.
TEST_F(Wire, ByteTimeFollowsTheBaudAndReadWaitFollowsTheTimeouts) {
  Start(WithProfile(IdealProfile()));
  ASSERT_EQ(port.PortOpen("COM1:115200,N,8,1"), 1);
  port.PortSetTimeouts(2);
  int64_t now = NowNs();
  port.PortWriteByte(0);
  EXPECT_EQ(NowNs() - now, 10'000'000'000 / 115200);
  now = NowNs();
  EXPECT_EQ(port.PortReadByte(), -1);
  EXPECT_EQ(NowNs() - now, 3'000'000);
}

// Calls and edges are counted apart: a call that repeats the present level adds a call but no
// edge. DTR on, on, off from a low line gives 3 calls and 2 edges.
TEST_F(Wire, CountsEveryOperationByKind) {
  ResetCounters();
  port.LineDtr(true);
  port.LineDtr(true);
  port.LineDtr(false);
  port.LineRts(true);
  port.LineTxd(true);
  port.LineTxd(false);
  port.LineTxd(false);
  port.LineCts();
  port.LineCts();
  port.PortBytesWaiting();
  port.PortPurge();
  port.PortWriteByte(1);
  port.PortWriteByte(2);
  port.PortReadByte();

  const Counters& c = Count();
  EXPECT_EQ(c.dtrCalls, 3u);
  EXPECT_EQ(c.dtrEdges, 2u);
  EXPECT_EQ(c.rtsCalls, 1u);
  EXPECT_EQ(c.rtsEdges, 1u);
  EXPECT_EQ(c.breakCalls, 3u);
  EXPECT_EQ(c.sckEdges, 2u);
  EXPECT_EQ(c.modemReads, 2u);
  EXPECT_EQ(c.queueReads, 1u);
  // One PortPurge counts as two purges and adds nothing to queueReads, though its time is that of
  // two queue reads.
  EXPECT_EQ(c.purges, 2u);
  EXPECT_EQ(c.bytesWritten, 2u);
  EXPECT_EQ(c.bytesRead, 1u) << "the running target echoes what it hears";
  EXPECT_EQ(c.spiBytes, 0u) << "RESET was high: the chip was running";
  EXPECT_EQ(c.instructions, 0u);
}

// Three instructions are 96 bits. In Exchange a bit takes two SCK calls, one MOSI call, one CTS
// read and two 1 us holds, hence 192, 96 and 96 calls and 192 us of waiting. DTR is called even
// where the bit repeats. The counters are reset after the pulse so that its calls stay out of
// these sums.
TEST_F(Wire, CountsWhatTheBitLoopCostsPerInstruction) {
  PulseReset();
  ResetCounters();
  Send({0xAC, 0x53, 0x00, 0x00});
  Send({0xAC, 0x53, 0x00, 0x00});
  Send({0x30, 0x00, 0x00, 0x00});

  const Counters& c = Count();
  EXPECT_EQ(c.spiBytes, 12u);
  EXPECT_EQ(c.instructions, 3u);
  EXPECT_EQ(c.breakCalls, 192u);
  EXPECT_EQ(c.sckEdges, 192u);
  EXPECT_EQ(c.modemReads, 96u);
  EXPECT_EQ(c.dtrCalls, 96u);
  EXPECT_EQ(c.wireNs,
            96 * 3 * NativeUartProfile().lineChangeNs + 96 * NativeUartProfile().modemReadNs);
  EXPECT_EQ(c.waitNs, 96 * 2 * 1000);
  EXPECT_EQ(c.violations, 0u);
}

TEST_F(Wire, OpeningAndClosingDropsEveryLineButTheChipKeepsItsMemories) {
  ASSERT_TRUE(EnterProgramming());
  Send({0xC0, 0x00, 0x20, 0x5A});
  port.ClockDelay(10);
  // All three lines are raised so that closing has something to drop. RTS also lets the chip run,
  // which ends programming mode and makes the later enable necessary.
  port.LineDtr(true);
  port.LineTxd(true);
  port.LineRts(true);
  ClearEvents();

  port.PortClose();
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].kind, Event::ResetLow);
  ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  EXPECT_EQ(Events().size(), 1u) << "lines were off already";
  EXPECT_EQ(port.LineCts(), 0);

  // Closing took SCK low before RESET: the chip is in step without a pulse.
  port.ClockDelay(25);
  // The enable needs the 25 ms before it, as RESET has been low since the close. EEPROM address
  // 0x20 still holding 0x5A shows that reopening is not a new installation.
  EXPECT_EQ(Send({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
  EXPECT_EQ(Send({0xA0, 0x00, 0x20, 0x00})[3], 0x5A);
}

TEST_F(Wire, InstallStartsFromAFactoryFreshChip) {
  Chip().flash[10] = 0x00;
  Chip().fuseLow = 0x24;
  ResetCounters();
  port.LineDtr(true);
  // Installs without reopening the port, unlike the fixture's Start, which closes it first and
  // opens it afterwards.
  Install(Options{});
  const ChipState fresh = FactoryChip();
  EXPECT_EQ(Chip().flash, fresh.flash);
  EXPECT_EQ(Chip().fuseLow, 0xE1);
  EXPECT_EQ(Chip().fuseHigh, 0xD9);
  EXPECT_EQ(Chip().lockBits, 0xFF);
  EXPECT_EQ(Count().dtrCalls, 0u);
  port.LineDtr(true);
  EXPECT_EQ(Count().dtrCalls, 0u) << "a port opened before Install drives nothing";
  EXPECT_TRUE(
      std::all_of(fresh.eeprom.begin(), fresh.eeprom.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(Wire, WithoutAChipToTalkToCtsStaysLowAndNothingChanges) {
  for (const Fault fault : {Fault::Unplugged, Fault::NoSupply}) {
    SCOPED_TRACE(static_cast<int>(fault));
    Options options;
    options.fault = fault;
    Start(options);
    // An erase that got through would turn these zeros into 0xFF.
    Chip().flash.fill(0x00);
    ClearEvents();

    PulseReset();
    EXPECT_EQ(Send({0xAC, 0x53, 0x00, 0x00}), (Bytes{0, 0, 0, 0}));
    Send({0xAC, 0x80, 0x00, 0x00});
    port.ClockDelay(10);
    EXPECT_EQ(Send({0x30, 0x00, 0x00, 0x00}), (Bytes{0, 0, 0, 0}));

    EXPECT_EQ(Chip().flash[0], 0x00);
    EXPECT_EQ(Count().spiBytes, 0u);
    EXPECT_EQ(Count().instructions + Count().unknownInstructions + Count().violations, 0u);
    EXPECT_TRUE(Events().empty());
    // The PC side still did and paid for all of it.
    EXPECT_EQ(Count().dtrCalls, 1u + 96u);
    EXPECT_GT(Count().wireNs, 0);

    // Clearing the fault on the same installation is enough; the chip answers after an ordinary
    // reset pulse and enable.
    SetFault(Fault::None);
    EXPECT_TRUE(EnterProgramming());
    EXPECT_EQ(ReadSignature(1), 0x93);
  }
}

TEST_F(Wire, UnpluggedWhileProgrammingCutsCtsAndReleasesReset) {
  ASSERT_TRUE(EnterProgramming());
  // Without the adapter RESET is no longer held low, so the chip runs and forgets programming
  // mode. CTS reads low, which makes the answer all zeros.
  SetFault(Fault::Unplugged);
  EXPECT_EQ(Send({0x30, 0x00, 0x00, 0x00}), (Bytes{0, 0, 0, 0}));
  SetFault(Fault::None);
  // RTS was left low, so reconnecting puts the chip back in reset. Waiting past 20 ms shows that
  // the silence comes from the missing enable and not from a short settling time.
  port.ClockDelay(25);
  EXPECT_EQ(ReadSignature(0), 0x00) << "the chip ran meanwhile; programming has to start again";
  EXPECT_TRUE(EnterProgramming());
}

TEST_F(Wire, FailingPageWritesAreTakenButLeaveTheFlash) {
  Options options;
  options.fault = Fault::FailingPageWrites;
  Start(options);
  ASSERT_TRUE(EnterProgramming());
  LoadWholePage(0x1234);
  const uint64_t taken = Count().instructions;
  WritePage(0);
  // The failed write counts as a normal instruction and breaks no rule, so only reading the flash
  // back reveals it.
  EXPECT_EQ(Count().instructions, taken + 1);
  EXPECT_EQ(Count().violations, 0u);
  EXPECT_EQ(ReadFlash(0, false), 0xFF);
  EXPECT_EQ(Chip().flash[1], 0xFF);

  SetFault(Fault::None);
  // The page is not loaded again: the buffer outlives both the failed write and the fault change,
  // and word 0 now gives 0x34, the low byte of 0x1234.
  WritePage(0);
  EXPECT_EQ(ReadFlash(0, false), 0x34);
}

TEST_F(Wire, FailingChipEraseIsTakenButLeavesFlashEepromAndLockBits) {
  Options options;
  options.fault = Fault::FailingChipErase;
  Start(options);
  Chip().flash[0x123] = 0x00;
  Chip().eeprom[7] = 0x42;
  Chip().lockBits = 0xFC;
  ASSERT_TRUE(EnterProgramming());
  const uint64_t taken = Count().instructions;
  // The echo is that of a successful erase, so the answer bytes can't tell the two apart.
  EXPECT_EQ(Send({0xAC, 0x80, 0x00, 0x00}), (Bytes{0x00, 0xAC, 0x80, 0x00}));
  port.ClockDelay(10);
  EXPECT_EQ(Count().instructions, taken + 1);
  EXPECT_EQ(Count().violations, 0u);
  // Checked in the chip's own memory, since with lock bits 0xFC a flash read over SPI answers 0xFF
  // whatever is stored.
  EXPECT_EQ(Chip().flash[0x123], 0x00);
  EXPECT_EQ(Chip().eeprom[7], 0x42);
  EXPECT_EQ(Send({0x58, 0x00, 0x00, 0x00})[3], 0xFC);

  SetFault(Fault::None);
  ASSERT_TRUE(EnterProgramming());
  ChipErase();
  EXPECT_EQ(Chip().flash[0x123], 0xFF);
  EXPECT_EQ(Chip().eeprom[7], 0xFF);
  EXPECT_EQ(Send({0x58, 0x00, 0x00, 0x00})[3], 0xFF);
}

TEST_F(Wire, PowerComingBackNeedsProgrammingEnableAgain) {
  ASSERT_TRUE(EnterProgramming());
  // Filled with zeros so that a buffer surviving the power cut would show up in flash at the end.
  LoadWholePage(0x0000);
  SetFault(Fault::NoSupply);
  EXPECT_EQ(port.LineCts(), 0);
  port.ClockDelay(100);
  SetFault(Fault::None);
  port.ClockDelay(5);
  EXPECT_EQ(ReadSignature(0), 0x00);
  // Power came with RESET and SCK low: that counts as entering reset, and
  // the 20 ms run from there.
  EXPECT_NE(Send({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
  // Only the early enable is a violation. The signature read before it, also within the 20 ms, was
  // merely not understood.
  EXPECT_EQ(Count().violations, 1u);
  // Together with the 5 ms and the two instructions already spent, this passes 20 ms since power
  // returned, without another reset pulse.
  port.ClockDelay(20);
  EXPECT_EQ(Send({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
  // The page buffer did not live through the power cut.
  WritePage(0);
  // The write itself is accepted, but it leaves erased flash at 0xFF where the old buffer would
  // have left 0x00.
  EXPECT_EQ(ReadFlash(0, false), 0xFF);
}

// Ten DTR calls at 200 us make 2 ms. Both clocks are checked with a lower bound because real waits
// can overrun, while wireNs books the nominal cost and is exact.
TEST_F(Wire, OnTheRealClockOperationsReallyTakeTheirTime) {
  Options options = WithProfile({"slow", 200'000, 0, 0, 0});
  options.virtualClock = false;
  Start(options);
  const auto wallStart = std::chrono::steady_clock::now();
  const int64_t start = NowNs();
  for (int i = 0; i < 10; ++i) port.LineDtr(i % 2 == 0);
  const auto wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now() - wallStart)
                          .count();
  EXPECT_GE(wallNs, 2'000'000);
  EXPECT_GE(NowNs() - start, 2'000'000);
  EXPECT_EQ(Count().wireNs, 2'000'000);

  // The chip's timing checks use real time now.
  PulseReset(21);
  // No extra holds are needed: a line call of 200 us already keeps SCK high and low far longer
  // than the two cycles, 2 us, required at 1 MHz.
  EXPECT_EQ(Send({0xAC, 0x53, 0x00, 0x00}, 0)[2], 0x53);
}

}  // namespace
}  // namespace korvane::sim
