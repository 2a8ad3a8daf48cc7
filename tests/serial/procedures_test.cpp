// SPDX-License-Identifier: GPL-3.0-or-later
// The port, line and clock procedures against a recording port and a clock
// that only moves when waited on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/com_port.h"
#include "serial/serial.h"
#include "tests/support/registry_scope.h"
#include "tests/support/serial_fakes.h"

namespace korvane {
namespace {

using fakes::Describe;
using fakes::FakeLine;
using Calls = std::vector<std::string>;

// Runs ComPort against a scripted line and hand-moved clocks, checking what it returns and which
// calls reach the device. In ProceduresTest both COM numbers lead to backends built on one
// FakeLine: a test scripts input, modem bits or failures there and reads back calls, settings and
// output. ClockTest gives ComPort a FakeClock and reads its spins and sleeps, or measures the
// system's clock against steady_clock. ClockHandOverTest joins the two, with ports that may bring
// a clock of their own. Opening a port logs calls itself, so tests that compare the log clear it
// after the open.
platform::LineSettings Settings(uint32_t baud, platform::Parity parity, int dataBits,
                                platform::StopBits stopBits) {
  platform::LineSettings s;
  s.baud = baud;
  s.parity = parity;
  s.dataBits = dataBits;
  s.stopBits = stopBits;
  return s;
}

// COM1 is the fake device; COM2 is a device that is not there.
class ProceduresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    line = std::make_shared<FakeLine>();
    // Differs from "9600,N,8,1" in all four fields, so a test can tell settings taken from the
    // text from settings the device already had.
    line->current = Settings(19200, platform::Parity::Even, 7, platform::StopBits::Two);
    registry.Backend("fake", fakes::FakeBackend(line));
    // The 2 makes the open fail and comes back as osError in PortLastError.
    registry.Backend("absent", fakes::FakeBackend(line, 2));
    registry.MapDevice(1, "fake");
    registry.MapDevice(2, "absent");
  }

  // Opens COM1 and forgets the calls the open itself made.
  void OpenFake() {
    // A failed ASSERT leaves this helper but not the test that called it, which then carries on
    // without an open port and with the log uncleared.
    ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
    line->calls.clear();
  }

  // Members are destroyed in reverse order, so the port goes first, while the registry and the
  // line still exist.
  std::shared_ptr<FakeLine> line;
  testing::RegistryScope registry;
  ComPort port;
};

TEST_F(ProceduresTest, OpenOverlaysTheTextOnTheCurrentSettingsThenSetsTimeouts) {
  EXPECT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  EXPECT_TRUE(port.PortIsOpen());
  // The order matters: the current settings must be read before the text can be laid over them and
  // written back.
  EXPECT_EQ(line->calls, (Calls{"GetSettings", "SetSettings", "SetTimeouts"}));
  ASSERT_EQ(line->applied.size(), 1u);
  EXPECT_EQ(Describe(line->applied[0]), "9600,N,8,1");
  // The third and fifth fields carry the total read and write time, 300 after an open;
  // PortSetTimeouts changes the same two.
  EXPECT_EQ(Describe(line->timeouts), "1/1/300/10/300");
  EXPECT_STREQ(port.PortLastError().op, "");
}

TEST_F(ProceduresTest, OpenWithUnparseableTextReappliesTheCurrentSettings) {
  // Covers a word in place of the rate, no text at all, and text that stops before the stop bits.
  // The last is refused as a whole: its valid 9600 is not applied either, and the device stays at
  // 19200.
  for (const char* text : {"COM1:fast", "COM1:", "COM1:9600,N,8"}) {
    line->applied.clear();
    EXPECT_EQ(port.PortOpen(text), 1) << text;
    ASSERT_EQ(line->applied.size(), 1u) << text;
    EXPECT_EQ(Describe(line->applied[0]), "19200,E,7,2") << text;
  }
}

TEST_F(ProceduresTest, OpenReportsASetSettingsFailure) {
  // The fake fails the named operations until the set is cleared, so the second open below
  // succeeds only because of the clear.
  line->failing = {"SetSettings"};
  EXPECT_EQ(port.PortOpen("COM1:9600,N,8,1"), 0);
  EXPECT_STREQ(port.PortLastError().op, "SetSettings");
  // The failure since this open is what counts; an earlier one is forgotten.
  line->failing.clear();
  EXPECT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  EXPECT_STREQ(port.PortLastError().op, "");
}

TEST_F(ProceduresTest, OpenClosesThePreviousPort) {
  OpenFake();
  // alive counts the port objects that exist on this line. If the second open kept the first port,
  // the count would be 2.
  ASSERT_EQ(line->alive, 1);
  OpenFake();
  EXPECT_EQ(line->alive, 1);
}

// After a failed open nothing may reach the port that was open before it,
// even though that port had input waiting and CTS on.
TEST_F(ProceduresTest, FailedOpenLeavesEverythingInert) {
  OpenFake();
  // With a byte waiting and CTS on, a port that was still connected would give 0x41, 2 and 1 below
  // instead of -1, 0 and 0.
  line->input = {0x41, 0x42};
  line->modemBits = platform::kModemCtsOn;

  EXPECT_EQ(port.PortOpen("COM2:9600,N,8,1"), 0);
  // The old port is released even though the new open failed; there is no falling back to it.
  EXPECT_EQ(line->alive, 0);
  EXPECT_FALSE(port.PortIsOpen());
  EXPECT_STREQ(port.PortLastError().op, "fake open");
  EXPECT_EQ(port.PortLastError().osError, 2);

  port.LineDtr(true);
  port.LineRts(true);
  port.LineTxd(true);
  port.PortWriteByte(0x55);
  port.PortPurge();
  port.PortSetTimeouts(10);
  EXPECT_EQ(port.LineCts(), 0);
  EXPECT_EQ(port.PortReadByte(), -1);
  EXPECT_EQ(port.PortBytesWaiting(), 0u);
  // COM2 shares this line and OpenFake emptied the log, so an empty log shows that neither the
  // failed open nor the calls after it reached the device.
  EXPECT_EQ(line->calls, Calls{});
  EXPECT_TRUE(line->output.empty());
}

// A backend that hands out a port yet reports a failure must not be trusted.
TEST_F(ProceduresTest, PortFromAFailingBackendIsDiscarded) {
  // The returned port works and sits on the shared line. If ComPort kept it, alive would be 1 and
  // the byte written below would appear in output.
  registry.Backend("half", [this](platform::Status* status) -> std::unique_ptr<platform::Port> {
    *status = platform::Status::Fail("half open", 13);
    return std::make_unique<fakes::FakePort>(line);
  });
  registry.MapDevice(3, "half");
  EXPECT_EQ(port.PortOpen("COM3:9600,N,8,1"), 0);
  EXPECT_FALSE(port.PortIsOpen());
  EXPECT_EQ(line->alive, 0);
  port.PortWriteByte(1);
  EXPECT_TRUE(line->output.empty());
}

// Port objects share the registry and nothing else: each has its own open
// port, device, last failure and time base, and closing one leaves the
// other's port open.
TEST_F(ProceduresTest, TwoPortObjectsKeepTheirOwnPortFailureAndTime) {
  // At 1000 ticks a second one tick is one millisecond. The clock is declared before the port
  // object that points to it, so it outlives that object.
  fakes::FakeClock clock(1000, 0);
  ComPort other(&clock);
  OpenFake();
  EXPECT_EQ(other.PortOpen("COM2:9600,N,8,1"), 0);
  EXPECT_TRUE(port.PortIsOpen());
  EXPECT_EQ(port.PortDevice(), "fake");
  EXPECT_STREQ(port.PortLastError().op, "");
  EXPECT_FALSE(other.PortIsOpen());
  // The device name follows the last open attempt, even one that failed.
  EXPECT_EQ(other.PortDevice(), "absent");
  EXPECT_STREQ(other.PortLastError().op, "fake open");
  other.LineRts(true);
  other.PortWriteByte(0x55);
  EXPECT_EQ(line->calls, Calls{}) << "the other object's calls reached this one's port";

  other.ClockStart();
  clock.Advance(5);
  EXPECT_DOUBLE_EQ(other.ClockMs(), 5.0);
  EXPECT_EQ(port.ClockMs(), 0.0) << "this one's time base has not started";

  // Both objects now hold a port on the same line, so alive is 2, and closing one must bring it
  // down to 1, not 0.
  ASSERT_EQ(other.PortOpen("COM1:9600,N,8,1"), 1);
  EXPECT_EQ(line->alive, 2);
  other.PortClose();
  EXPECT_EQ(line->alive, 1);
  EXPECT_TRUE(port.PortIsOpen());
}

TEST_F(ProceduresTest, LineProceduresSendOneEscapeEach) {
  struct Case {
    std::function<void()> call;
    std::string escape;
  };
  // Each line has its own pair of codes for on and off. They match Win32's EscapeCommFunction,
  // where 8 and 9 start and end a break, which is how TXD is held at a level.
  const Case cases[] = {
      {[this] { port.LineDtr(true); }, "Escape 5"}, {[this] { port.LineDtr(false); }, "Escape 6"},
      {[this] { port.LineRts(true); }, "Escape 3"}, {[this] { port.LineRts(false); }, "Escape 4"},
      {[this] { port.LineTxd(true); }, "Escape 8"}, {[this] { port.LineTxd(false); }, "Escape 9"},
  };
  OpenFake();
  for (const Case& c : cases) {
    // Clearing on each pass lets the comparison prove exactly one call, with nothing extra before
    // or after it.
    line->calls.clear();
    c.call();
    EXPECT_EQ(line->calls, Calls{c.escape});
  }
}

TEST_F(ProceduresTest, EscapeFailureIsKeptForDiagnosis) {
  OpenFake();
  line->failing = {"EscapeFunction"};
  port.LineRts(true);
  EXPECT_STREQ(port.PortLastError().op, "EscapeFunction");
}

TEST_F(ProceduresTest, CtsIsBitFourOfTheModemStatus) {
  OpenFake();
  struct Case {
    uint32_t bits;
    int cts;
  };
  // 0xF0 sets other bits beside CTS and 0xEF sets the whole low byte except CTS. The result must
  // be 1 and not the masked value 0x10.
  for (const Case& c : {Case{0x10, 1}, Case{0xF0, 1}, Case{0x00, 0}, Case{0xEF, 0}}) {
    line->modemBits = c.bits;
    EXPECT_EQ(port.LineCts(), c.cts) << std::hex << c.bits;
  }
}

TEST_F(ProceduresTest, UnreadableModemStatusReadsAsCtsOff) {
  OpenFake();
  // CTS is on, so the 0 below can come only from the failed query.
  line->modemBits = platform::kModemCtsOn;
  line->failing = {"ModemStatus"};
  EXPECT_EQ(port.LineCts(), 0);
  EXPECT_STREQ(port.PortLastError().op, "ModemStatus");
}

TEST_F(ProceduresTest, PurgeEmptiesOutputBeforeInput) {
  OpenFake();
  port.PortPurge();
  EXPECT_EQ(line->calls, (Calls{"PurgeOutput", "PurgeInput"}));
}

TEST_F(ProceduresTest, WriteSendsTheLowByte) {
  OpenFake();
  // Only the low eight bits go out: 300 is 0x12C and leaves as 0x2C, or 44; 256 leaves as 0, and
  // -1 as 255.
  for (int value : {300, 0, 255, 256, -1, 0x1234}) port.PortWriteByte(value);
  EXPECT_EQ(line->output, (std::vector<uint8_t>{44, 0, 255, 0, 255, 0x34}));
}

TEST_F(ProceduresTest, ReadGivesEveryByteValueAndMinusOneWhenNone) {
  OpenFake();
  // 0xFF must come back as 255. Read as a signed char it would become -1 and look like an empty
  // queue.
  line->input = {0x00, 0xFF, 0x80};
  EXPECT_EQ(port.PortBytesWaiting(), 3u);
  EXPECT_EQ(port.PortReadByte(), 0x00);
  EXPECT_EQ(port.PortReadByte(), 0xFF);
  EXPECT_EQ(port.PortReadByte(), 0x80);
  EXPECT_EQ(port.PortReadByte(), -1);
  EXPECT_EQ(port.PortBytesWaiting(), 0u);
}

TEST_F(ProceduresTest, FailingReadsGiveNothing) {
  OpenFake();
  // A byte is waiting, so -1 and 0 are the results of the failures and not of an empty queue.
  line->input = {0x41};
  line->failing = {"ReadByte", "InputQueue"};
  EXPECT_EQ(port.PortReadByte(), -1);
  EXPECT_STREQ(port.PortLastError().op, "ReadByte");
  EXPECT_EQ(port.PortBytesWaiting(), 0u);
  // The later failure replaces the earlier one; PortLastError holds one at a time.
  EXPECT_STREQ(port.PortLastError().op, "InputQueue");
}

TEST_F(ProceduresTest, TimeoutsFollowTheRequestedTotal) {
  OpenFake();
  struct Case {
    int ms;
    std::string timeouts;
  };
  // A negative total is clamped to 0, so -5 gives the same timeouts as 0.
  for (const Case& c : {Case{2, "1/1/2/10/2"}, Case{0, "1/1/0/10/0"}, Case{-5, "1/1/0/10/0"},
                        Case{1000, "1/1/1000/10/1000"}}) {
    port.PortSetTimeouts(c.ms);
    EXPECT_EQ(Describe(line->timeouts), c.timeouts) << c.ms;
  }
}

class ClockTest : public ::testing::Test {};

TEST_F(ClockTest, DelaySpinsToTheRoundedUpTickWithoutSleeping) {
  struct Case {
    int64_t frequency;
    int64_t now;
    double ms;
    int64_t target;
  };
  // The target is now plus ms * frequency / 1000, rounded up: 2 ms at 1000000 ticks a second is
  // 2000 ticks, and 500 + 2000 = 2500. For zero or negative times the target is the current tick,
  // so the spin ends at once.
  const Case cases[] = {
      {1000000, 500, 2.0, 2500},
      {3579545, 7, 1.0, 7 + 3580},  // 3579.545 ticks round up
      {10000000, 0, 0.0001, 1},
      {1000, 100, 0.5, 101},  // less than one tick still waits one
      {1000000000, 1, 50.0, 1 + 50000000},
      {1000, 100, 0.0, 100},
      {1000, 100, -3.0, 100},
  };
  for (const Case& c : cases) {
    fakes::FakeClock clock(c.frequency, c.now);
    ComPort port(&clock);
    port.ClockDelay(c.ms);
    EXPECT_EQ(clock.spins, std::vector<int64_t>{c.target}) << c.frequency << " " << c.ms;
    EXPECT_TRUE(clock.sleeps.empty());
  }
}

TEST_F(ClockTest, MillisecondsCountFromStart) {
  // Four ticks make a millisecond, so the 6 ticks after the start read as 1.5.
  fakes::FakeClock clock(4000, 1000);
  ComPort port(&clock);
  EXPECT_EQ(port.ClockMs(), 0.0);
  // 400 ticks are 100 ms; a time base that ran from construction would show them here.
  clock.Advance(400);
  EXPECT_EQ(port.ClockMs(), 0.0) << "not started yet";
  port.ClockStart();
  EXPECT_EQ(port.ClockMs(), 0.0);
  clock.Advance(6);
  EXPECT_DOUBLE_EQ(port.ClockMs(), 1.5);
  // Spinning moves the fake clock by 40 ticks, which is why ClockMs grows by the full 10 ms.
  port.ClockDelay(10);
  EXPECT_DOUBLE_EQ(port.ClockMs(), 11.5);
}

TEST_F(ClockTest, SleepGoesToTheClock) {
  fakes::FakeClock clock(1000, 0);
  ComPort port(&clock);
  port.ClockSleep(100);
  EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{100});
  EXPECT_TRUE(clock.spins.empty());
}

TEST_F(ClockTest, SystemClockDelaysAtLeastTheRequestedTime) {
  // Serves as a witness: its spins must stay empty while the other port waits on the system's
  // clock.
  fakes::FakeClock clock(1000, 0);
  // A port given no clock runs on the system's, whatever another port runs on.
  ComPort other(&clock);
  ComPort port;
  port.ClockStart();
  auto before = std::chrono::steady_clock::now();
  port.ClockDelay(2.5);
  auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::microseconds(2500));
  EXPECT_GE(port.ClockMs(), 2.5);
  EXPECT_TRUE(clock.spins.empty());
}

// The flash writer's one real pause: milliseconds, not microseconds.
TEST_F(ClockTest, SystemSleepLastsAtLeastTheRequestedMilliseconds) {
  ComPort port;
  // The same pause by two routes, straight on the system clock and through ComPort, so a unit
  // mistake in either one shows.
  const std::function<void()> sleeps[] = {[] { platform::SystemClock().Sleep(30); },
                                          [&port] { port.ClockSleep(30); }};
  for (const auto& sleep : sleeps) {
    const auto before = std::chrono::steady_clock::now();
    sleep();
    const auto slept = std::chrono::steady_clock::now() - before;
    EXPECT_GE(slept, std::chrono::milliseconds(30));
    // A loose ceiling that allows for a busy machine yet still catches 30 being taken as seconds.
    EXPECT_LT(slept, std::chrono::milliseconds(2000));
  }
}

// "paced" opens ports that bring their own clock, "plain" ports that do not;
// the ComPort's own clock is `process`.
class ClockHandOverTest : public ClockTest {
 protected:
  void SetUp() override {
    line = std::make_shared<FakeLine>();
    registry.Backend("paced", fakes::FakeBackend(line, 0, &paced));
    registry.Backend("plain", fakes::FakeBackend(line));
    // Brings a clock but cannot be opened, to show that a failed open does not install it.
    registry.Backend("paced-absent", fakes::FakeBackend(line, 2, &paced));
    registry.MapDevice(1, "paced");
    registry.MapDevice(2, "plain");
    registry.MapDevice(3, "paced-absent");
    port.ClockStart();
  }

  // Which clock a delay, a sleep and ClockMs run on now.
  fakes::FakeClock* Pacing() {
    // The counts are taken before the probe, so whichever list grows names the clock in use. The
    // probe itself waits 1 ms, so time moves on with each call.
    const size_t pacedSpins = paced.spins.size();
    const size_t processSpins = process.spins.size();
    const double before = port.ClockMs();
    port.ClockDelay(1.0);
    EXPECT_GE(port.ClockMs() - before, 1.0 - 1e-9) << "ClockMs did not see the delay";
    port.ClockSleep(5);
    const bool onPaced = paced.spins.size() > pacedSpins;
    const bool onProcess = process.spins.size() > processSpins;
    EXPECT_NE(onPaced, onProcess);
    fakes::FakeClock* clock = onPaced ? &paced : &process;
    EXPECT_EQ(clock->sleeps.empty() ? 0u : clock->sleeps.back(), 5u) << "sleep went elsewhere";
    // Emptied so that the 5 from this probe cannot satisfy the check in the next one.
    paced.sleeps.clear();
    process.sleeps.clear();
    return clock;
  }

  std::shared_ptr<FakeLine> line;
  // The rates and starting points differ on purpose: process starts at 50 ms and paced at 7000 ms,
  // so a hand-over that kept the old origin would make ClockMs jump. Both are declared before the
  // port that uses them.
  fakes::FakeClock process{1000, 50};
  fakes::FakeClock paced{1'000'000, 7'000'000};
  testing::RegistryScope registry;
  ComPort port{&process};
};

TEST_F(ClockHandOverTest, PortWithItsOwnClockPacesTheTimeBaseOnlyWhileOpen) {
  struct Step {
    const char* open;  // nullptr: close
    bool onPaced;
  };
  // Goes from the port's clock to a close, to a plain port, to itself by reopening, and to a
  // failed open; the last three leave an open port without closing it first.
  const Step steps[] = {{"COM1:9600,N,8,1", true},  {nullptr, false},
                        {"COM2:9600,N,8,1", false}, {"COM1:9600,N,8,1", true},
                        {"COM1:9600,N,8,1", true},  {"COM3:9600,N,8,1", false},
                        {"COM1:9600,N,8,1", true},  {"COM2:9600,N,8,1", false}};
  double last = port.ClockMs();
  for (const Step& step : steps) {
    const std::string what = step.open != nullptr ? step.open : "close";
    if (step.open != nullptr) {
      port.PortOpen(step.open);
    } else {
      port.PortClose();
    }
    // Must be checked before Pacing, whose own delay could hide a small step backwards.
    EXPECT_GE(port.ClockMs(), last) << what << ": went backwards";
    EXPECT_EQ(Pacing(), step.onPaced ? &paced : &process) << what;
    last = port.ClockMs();
  }
}

// The time base moves over as it stands: a point in time a caller keeps
// stays the same distance away on the new clock.
TEST_F(ClockHandOverTest, TimeCarriesOverWhenThePortChangesTheClock) {
  process.Advance(3);
  EXPECT_DOUBLE_EQ(port.ClockMs(), 3.0);
  ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  EXPECT_DOUBLE_EQ(port.ClockMs(), 3.0);
  paced.Advance(500);  // 0.5 ms
  EXPECT_DOUBLE_EQ(port.ClockMs(), 3.5);
  const int64_t before = paced.Now();
  port.ClockDelayUntil(5.0);
  // From 3.5 to 5.0 is 1.5 ms, or 1500 ticks at 1000000 a second.
  EXPECT_EQ(paced.Now() - before, 1500);
  EXPECT_DOUBLE_EQ(port.ClockMs(), 5.0);
  port.PortClose();
  EXPECT_DOUBLE_EQ(port.ClockMs(), 5.0);
  // The wait now runs on process, where 2 ms are 2 ticks.
  port.ClockDelayUntil(7.0);
  EXPECT_DOUBLE_EQ(port.ClockMs(), 7.0);
  EXPECT_EQ(paced.Now() - before, 1500) << "the closed port's clock moved";
  port.ClockStart();
  EXPECT_DOUBLE_EQ(port.ClockMs(), 0.0);
}

// The clock is the port's: what becomes of its registration does not take
// it away while the port is open, and once the port is closed nothing uses
// it any more.
TEST_F(ClockHandOverTest, PortKeepsItsOwnClockUntilClosed) {
  // The first pass removes the registration, the second replaces it with one that has no clock.
  for (bool replace : {false, true}) {
    // Lives for one pass, so the port must be closed before the pass ends. Both branches also drop
    // the registration that points to it.
    fakes::FakeClock own(1000, 0);
    registry.Backend("own", fakes::FakeBackend(line, 0, &own));
    registry.MapDevice(4, "own");
    ASSERT_EQ(port.PortOpen("COM4:9600,N,8,1"), 1);
    port.ClockDelay(1.0);
    ASSERT_EQ(own.spins.size(), 1u);
    if (replace) {
      registry.Backend("own", fakes::FakeBackend(line));
    } else {
      PortUnregisterBackend("own");
    }
    const size_t processSpins = process.spins.size();
    port.ClockDelay(1.0);
    EXPECT_EQ(own.spins.size(), 2u) << replace;
    EXPECT_EQ(process.spins.size(), processSpins) << replace;
    port.PortClose();
    EXPECT_EQ(Pacing(), &process) << replace;
    EXPECT_EQ(own.spins.size(), 2u) << replace;
    EXPECT_TRUE(own.sleeps.empty()) << replace;
  }
}

TEST_F(ProceduresTest, LineLevelsFollowWhatWasSetAndAreUnknownOtherwise) {
  EXPECT_EQ(port.LineLevel(Line::Dtr), -1);  // no port
  OpenFake();
  // Nothing is known about a fresh open, whatever the device promised.
  for (Line l : {Line::Dtr, Line::Rts, Line::Txd}) EXPECT_EQ(port.LineLevel(l), -1);
  port.LineDtr(true);
  port.LineRts(false);
  port.LineTxd(true);
  EXPECT_EQ(port.LineLevel(Line::Dtr), 1);
  EXPECT_EQ(port.LineLevel(Line::Rts), 0);
  EXPECT_EQ(port.LineLevel(Line::Txd), 1);
  // A change that failed leaves the line in doubt.
  line->failing.insert("EscapeFunction");
  // DTR was known to be 1 and 0 was asked for; after the failure neither can be relied on, so the
  // level becomes -1.
  port.LineDtr(false);
  EXPECT_EQ(port.LineLevel(Line::Dtr), -1);
  line->failing.clear();
  // Reopening forgets everything.
  OpenFake();
  EXPECT_EQ(port.LineLevel(Line::Txd), -1);
  port.PortClose();
  EXPECT_EQ(port.LineLevel(Line::Rts), -1);
}

TEST_F(ProceduresTest, DelayUntilWaitsForAnAbsoluteTime) {
  // Starting at 777 instead of 0 shows that the wait is measured from ClockStart and not from the
  // clock's own zero.
  fakes::FakeClock clock(1'000'000, 777);
  ComPort timed(&clock);
  timed.ClockDelayUntil(5.0);  // before ClockStart there is no time base: no wait
  timed.ClockStart();
  const int64_t origin = clock.Now();
  timed.ClockDelayUntil(2.5);
  // 2.5 ms at 1000000 ticks a second is 2500 ticks. The later wait until 1.0 must leave this
  // distance unchanged.
  EXPECT_EQ(clock.Now() - origin, static_cast<int64_t>(2.5 * clock.Frequency() / 1000));
  timed.ClockDelayUntil(1.0);  // already past
  EXPECT_EQ(clock.Now() - origin, static_cast<int64_t>(2.5 * clock.Frequency() / 1000));
}

}  // namespace
}  // namespace korvane
