// SPDX-License-Identifier: GPL-3.0-or-later
// Line schedules run by the serial layer: on a port whose every call takes
// time, each hold counts from the end of the call that set the level, and
// only what is left of it is spun; a backend of its own runs them whole;
// backends are found by name family.
#include "serial/line_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/com_port.h"
#include "serial/platform.h"
#include "serial/serial.h"
#include "tests/support/ns_clock.h"
#include "tests/support/registry_scope.h"

namespace korvane {
namespace {

using platform::Escape;
using platform::Status;

using testing::NsClock;

// One line change or one CTS read as the far end saw it: at the end of the
// call, which is where the simulated adapter puts it too, or at its start.
struct Seen {
  enum Kind { Change, Sample } kind;
  Line line;
  bool on;
  int64_t atNs;
};

// What stands behind the port: the clock its calls advance, what each call
// costs, what CTS answers, and what was seen.
struct Wire {
  NsClock clock;
  std::vector<int64_t> escapeNs = {2'000};  // one per call in turn, the last repeated
  size_t escapesMade = 0;
  int64_t modemNs = 2'000;
  // Where in a call its change or reading lands.
  bool effectAtStart = false;
  // What a call costs that sets a line to the level it has (-1: as any call).
  int64_t unchangedNs = -1;
  std::deque<bool> cts;  // one per read; 0 once used up
  bool failEscape = false, failModem = false;
  // Set: the port runs schedules itself this way.
  std::function<bool(const LineSchedule&, ScheduleResult*, Status*)> runSchedule;
  std::vector<Seen> seen;
};

class TimedPort final : public platform::Port {
 public:
  explicit TimedPort(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {}

  Status GetSettings(platform::LineSettings*) override { return {}; }
  Status SetSettings(const platform::LineSettings&) override { return {}; }
  Status SetTimeouts(const platform::Timeouts&) override { return {}; }
  Status WriteByte(uint8_t, bool* written) override {
    *written = true;
    return {};
  }
  Status ReadByte(uint8_t*, bool* got) override {
    *got = false;
    return {};
  }
  Status PurgeOutput() override { return {}; }
  Status PurgeInput() override { return {}; }
  Status InputQueue(uint32_t* count) override {
    *count = 0;
    return {};
  }
  Status EscapeFunction(Escape code) override {
    Wire& w = *wire_;
    const size_t turn = std::min(w.escapesMade++, w.escapeNs.size() - 1);
    Line line = Line::Dtr;
    if (code == Escape::SetRts || code == Escape::ClrRts) line = Line::Rts;
    if (code == Escape::SetBreak || code == Escape::ClrBreak) line = Line::Txd;
    const bool on = code == Escape::SetDtr || code == Escape::SetRts || code == Escape::SetBreak;
    int& level = levels_[static_cast<int>(line)];
    const bool unchanged = level == (on ? 1 : 0);
    const int64_t cost = unchanged && w.unchangedNs >= 0 ? w.unchangedNs : w.escapeNs[turn];
    level = on ? 1 : 0;
    if (!w.effectAtStart) w.clock.now += cost;
    const int64_t at = w.clock.now;
    if (w.effectAtStart) w.clock.now += cost;
    if (w.failEscape) return Status::Fail("EscapeFunction", 5);
    w.seen.push_back({Seen::Change, line, on, at});
    return {};
  }
  Status ModemStatus(uint32_t* bits) override {
    Wire& w = *wire_;
    if (!w.effectAtStart) w.clock.now += w.modemNs;
    const int64_t at = w.clock.now;
    if (w.effectAtStart) w.clock.now += w.modemNs;
    if (w.failModem) return Status::Fail("ModemStatus", 5);
    bool cts = false;
    if (!w.cts.empty()) {
      cts = w.cts.front();
      w.cts.pop_front();
    }
    *bits = cts ? platform::kModemCtsOn : 0;
    w.seen.push_back({Seen::Sample, Line::Dtr, cts, at});
    return {};
  }
  bool RunSchedule(const LineSchedule& schedule, ScheduleResult* result, Status* status) override {
    return wire_->runSchedule && wire_->runSchedule(schedule, result, status);
  }
  // Its calls advance the wire's clock, so its holds are timed on it.
  platform::Clock* OwnClock() override { return &wire_->clock; }

 private:
  std::shared_ptr<Wire> wire_;
  int levels_[3] = {-1, -1, -1};
};

platform::PortFactory TimedBackend(std::shared_ptr<Wire> wire) {
  return [wire](Status* status) -> std::unique_ptr<platform::Port> {
    *status = Status::Ok();
    return std::make_unique<TimedPort>(wire);
  };
}

// How long before t0 every line was last set at the latest.
constexpr int64_t kSettledNs = 1'000'000;

// COM1 is a timed port paced by its wire's clock, opened, its calls measured
// at their cost and every line long settled; t0 is the clock then.
class RunByCalls : public ::testing::Test {
 protected:
  void SetUp() override { Open({2'000}, 2'000); }

  void Open(const std::vector<int64_t>& escapeNs, int64_t modemNs) {
    port = std::make_unique<ComPort>();
    wire = std::make_shared<Wire>();
    wire->escapeNs = escapeNs;
    wire->modemNs = modemNs;
    registry.Backend("timed", TimedBackend(wire));
    registry.MapDevice(1, "timed");
    ASSERT_EQ(port->PortOpen("COM1:9600,N,8,1"), 1);
    port->ClockStart();
    LineSchedule prime;
    for (Line line : {Line::Dtr, Line::Rts, Line::Txd}) prime.Change(line, false, 0);
    prime.SampleMiso();
    ASSERT_TRUE(port->PortRunSchedule(prime).ok);
    port->ClockDelay(kSettledNs / 1e6);
    Restart();
  }

  // Forgets what was seen and spun; times count from now on.
  void Restart() {
    wire->seen.clear();
    wire->clock.spunNs = 0;
    t0 = wire->clock.now;
  }

  std::vector<int64_t> SeenAt() const {
    std::vector<int64_t> at;
    for (const Seen& s : wire->seen) at.push_back(s.atNs - t0);
    return at;
  }

  std::shared_ptr<Wire> wire;
  int64_t t0 = 0;
  testing::RegistryScope registry;
  // Made afresh for each open: its time base has not started yet.
  std::unique_ptr<ComPort> port;
};

// Each case starts with every line settled for long; the times are when the
// far end saw each change or read, in ns after the start.
TEST_F(RunByCalls, HoldsCountFromTheEndOfTheSettingCallAndWaitsFromTheEndOfTheLast) {
  struct Case {
    const char* what;
    std::vector<int64_t> escapeNs;
    int64_t modemNs;
    std::function<void(LineSchedule&)> build;
    std::vector<int64_t> seenAt;
    int64_t spunNs;
  };
  const Case cases[] = {
      {"the next call runs inside the hold; only the rest is spun",
       {2'000},
       2'000,
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 2'500);
         s.Change(Line::Txd, false, 2'500);
         s.Change(Line::Txd, true, 2'500);
       },
       {2'000, 4'500, 7'000},
       2 * 500},
      {"a hold after another line's change",
       {2'000},
       2'000,
       [](LineSchedule& s) {
         s.Change(Line::Dtr, true, 0);
         s.Change(Line::Txd, true, 0, 3'000);
       },
       {2'000, 5'000},
       1'000},
      {"a hold the calls between already cover is not spun",
       {2'000},
       2'000,
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 2'500);
         s.Change(Line::Dtr, true, 0);
         s.Change(Line::Txd, false, 2'500, 1'000);
       },
       {2'000, 4'000, 6'000},
       0},
      {"a read after a change",
       {2'000},
       2'000,
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 0);
         s.SampleMiso(3'000);
         s.Change(Line::Txd, false, 2'500);
       },
       {2'000, 5'000, 7'000},
       1'000},
      {"a read slower than its wait",
       {2'000},
       5'000,
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 0);
         s.SampleMiso(1'000);
         s.Change(Line::Txd, false, 2'500);
       },
       {2'000, 7'000, 9'000},
       0},
      {"a wait counts from the end of the call before, and is no credit for a call",
       {2'000},
       2'000,
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 0);
         s.Wait(0.010);
         s.Change(Line::Txd, false, 2'500);
       },
       {2'000, 14'000},
       10'000},
      {"a sleep",
       {2'000},
       2'000,
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 0);
         s.Sleep(2);
         s.Change(Line::Txd, false, 0);
       },
       {2'000, 2'004'000},
       0},
      {"a call slower than the shortest seen lengthens its level, and only that one",
       {2'000, 2'000, 2'000, 2'000, 5'000, 2'000},  // the open's three calls, then the run's
       2'000,
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 2'500);
         s.Change(Line::Txd, false, 2'500);
         s.Change(Line::Txd, true, 2'500);
       },
       {2'000, 7'500, 10'000},
       2 * 500},
      {"calls of 1 ms spin nothing",
       {1'000'000},
       1'000'000,
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 2'500);
         s.SampleMiso(1'000);
         s.Change(Line::Txd, false, 2'500);
       },
       {1'000'000, 2'000'000, 3'000'000},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.escapeNs, c.modemNs);
    LineSchedule schedule;
    c.build(schedule);
    const ScheduleResult result = port->PortRunSchedule(schedule);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(SeenAt(), c.seenAt);
    EXPECT_EQ(wire->clock.spunNs, c.spunNs);
  }
}

TEST_F(RunByCalls, SleepGoesToTheClockWhole) {
  LineSchedule schedule;
  schedule.Sleep(3);
  port->PortRunSchedule(schedule);
  EXPECT_EQ(wire->clock.sleeps, (std::vector<uint32_t>{3}));
  EXPECT_EQ(wire->clock.spunNs, 0);
}

// One byte out and in as the SPI link's fast form puts it: MOSI only when it
// changes, SCK rising after a microsecond of MOSI set-up, MISO read while high.
void AddByte(LineSchedule& s, uint8_t out, bool& mosi) {
  for (int bit = 7; bit >= 0; --bit) {
    const bool b = ((out >> bit) & 1) != 0;
    if (b != mosi) s.Change(Line::Dtr, b, 0);
    mosi = b;
    s.Change(Line::Txd, true, 2'500, 1'000);
    s.SampleMiso();
    s.Change(Line::Txd, false, 2'500);
  }
}

// Every change came at least its holds after the line's own last change and
// after any line's; every read at least its wait after the last change.
void ExpectHoldsKept(const LineSchedule& schedule, const std::vector<Seen>& seen,
                     int64_t settledAt) {
  int64_t lineAt[3] = {settledAt, settledAt, settledAt};
  int64_t anyAt = settledAt;
  size_t next = 0;
  for (const LineStep& step : schedule.Steps()) {
    if (step.kind != LineStep::Kind::Change && step.kind != LineStep::Kind::SampleMiso) continue;
    ASSERT_LT(next, seen.size());
    const Seen& s = seen[next++];
    if (step.kind == LineStep::Kind::SampleMiso) {
      ASSERT_EQ(s.kind, Seen::Sample);
      EXPECT_GE(s.atNs - anyAt, step.anyNs) << "read " << next;
      continue;
    }
    ASSERT_EQ(s.kind, Seen::Change);
    const int l = static_cast<int>(step.line);
    EXPECT_GE(s.atNs - lineAt[l], step.sameNs) << "change " << next;
    EXPECT_GE(s.atNs - anyAt, step.anyNs) << "change " << next;
    lineAt[l] = anyAt = s.atNs;
  }
  EXPECT_EQ(next, seen.size());
}

// The SCK levels (time between Txd changes) the far end saw.
std::vector<int64_t> SckLevels(const std::vector<Seen>& seen) {
  std::vector<int64_t> levels;
  int64_t last = -1;
  for (const Seen& s : seen) {
    if (s.kind != Seen::Change || s.line != Line::Txd) continue;
    if (last >= 0) levels.push_back(s.atNs - last);
    last = s.atNs;
  }
  return levels;
}

TEST_F(RunByCalls, NoCallAtLeastAsSlowAsTheShortestSeenShortensALevel) {
  struct Case {
    const char* what;
    std::vector<int64_t> escapeNs;
    int64_t modemNs;
  };
  const Case cases[] = {
      {"native UART", {2'000}, 2'000},
      {"uneven calls",
       {1'500, 1'500, 1'500, 1'500, 4'000, 1'600, 2'900, 1'500, 9'000, 1'700},
       1'800},
      {"USB-serial", {1'000'000}, 1'000'000},
      {"free calls", {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.escapeNs, c.modemNs);
    LineSchedule schedule;
    bool mosi = false;
    for (uint8_t byte : {0xAC, 0x53, 0x00, 0x00, 0x30, 0x00, 0x01, 0xFF})
      AddByte(schedule, byte, mosi);
    const ScheduleResult result = port->PortRunSchedule(schedule);
    EXPECT_TRUE(result.ok);
    ExpectHoldsKept(schedule, wire->seen, t0 - kSettledNs);
  }
}

TEST_F(RunByCalls, OnTwoMicrosecondCallsEverySckLevelIsItsHoldOrWhatTheCallsInItTake) {
  LineSchedule schedule;
  bool mosi = false;
  AddByte(schedule, 0xA5, mosi);  // 1010 0101: MOSI changes before 7 of the 8 rises
  port->PortRunSchedule(schedule);
  const std::vector<int64_t> levels = SckLevels(wire->seen);
  // low (after the first rise): 4 us with a MOSI call in it, else 2.5 us;
  // high: a read and the falling call, 4 us.
  const std::vector<int64_t> expected = {4'000, 4'000, 4'000, 4'000, 4'000, 4'000, 4'000, 2'500,
                                         4'000, 4'000, 4'000, 4'000, 4'000, 4'000, 4'000};
  EXPECT_EQ(levels, expected);
}

// A call that looks free (made before the time base runs, or one the driver
// returns from at once because it has nothing to do) must not make the later
// calls start late: every level stays what the calls in it take, wherever in
// the call the device makes its change.
TEST_F(RunByCalls, ACallThatLooksFreeLengthensNoLevelAfterIt) {
  enum class Before { Nothing, LineCallBeforeTheClockStarts, CallThatChangesNothing };
  struct Case {
    const char* what;
    Before before;
    bool effectAtStart;
  };
  const Case cases[] = {
      {"change as the call returns", Before::Nothing, false},
      {"change as the call begins", Before::Nothing, true},
      {"a line call before the clock starts", Before::LineCallBeforeTheClockStarts, false},
      {"the same, change as the call begins", Before::LineCallBeforeTheClockStarts, true},
      {"a call that changes nothing returns at once", Before::CallThatChangesNothing, false},
      {"the same, change as the call begins", Before::CallThatChangesNothing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port = std::make_unique<ComPort>();
    wire = std::make_shared<Wire>();
    wire->effectAtStart = c.effectAtStart;
    wire->unchangedNs = 0;
    registry.Backend("timed", TimedBackend(wire));
    registry.MapDevice(1, "timed");
    ASSERT_EQ(port->PortOpen("COM1:9600,N,8,1"), 1);
    // The CLI releases the target as soon as the port is open.
    if (c.before == Before::LineCallBeforeTheClockStarts) port->LineRts(true);
    port->ClockStart();
    for (bool on : {true, false}) {
      port->LineDtr(on);
      port->LineTxd(on);
    }
    if (c.before == Before::CallThatChangesNothing) port->LineTxd(false);
    port->ClockDelay(kSettledNs / 1e6);
    Restart();
    LineSchedule schedule;
    bool mosi = false;
    AddByte(schedule, 0xA5, mosi);
    port->PortRunSchedule(schedule);
    const std::vector<int64_t> expected = {4'000, 4'000, 4'000, 4'000, 4'000,
                                           4'000, 4'000, 2'500, 4'000, 4'000,
                                           4'000, 4'000, 4'000, 4'000, 4'000};
    EXPECT_EQ(SckLevels(wire->seen), expected);
  }
}

TEST_F(RunByCalls, OnFreeCallsTheRunTakesTheScheduleLength) {
  Open({0}, 0);
  // The schedule's length counts every level as set at its start.
  port->LineDtr(false);
  port->LineRts(false);
  port->LineTxd(false);
  Restart();
  LineSchedule schedule;
  bool mosi = false;
  for (uint8_t byte : {0x20, 0x00, 0x10, 0x00}) AddByte(schedule, byte, mosi);
  schedule.Wait(4.5);
  AddByte(schedule, 0x28, mosi);
  port->PortRunSchedule(schedule);
  EXPECT_EQ(wire->clock.now - t0, schedule.LengthNs());
}

TEST_F(RunByCalls, StopUnlessByteStopsAtTheFirstDifferentByte) {
  struct Case {
    const char* what;
    std::vector<uint8_t> answers;  // what the far end gives, byte by byte
    size_t samples;                // read before the run ended
    bool stopped;
  };
  const Case cases[] = {
      {"all as expected", {0x12, 0xFF, 0x00}, 24, false},
      {"the first differs", {0x13, 0xFF, 0x00}, 8, true},
      {"the second differs", {0x12, 0x7F, 0x00}, 16, true},
      {"the last differs", {0x12, 0xFF, 0x80}, 24, true},
  };
  const uint8_t expected[] = {0x12, 0xFF, 0x00};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open({2'000}, 2'000);
    for (uint8_t byte : c.answers)
      for (int bit = 7; bit >= 0; --bit) wire->cts.push_back(((byte >> bit) & 1) != 0);
    LineSchedule schedule;
    bool mosi = false;
    for (uint8_t byte : expected) {
      AddByte(schedule, 0x00, mosi);
      schedule.StopUnlessByte(byte);
    }
    const ScheduleResult result = port->PortRunSchedule(schedule);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.stopped, c.stopped);
    ASSERT_EQ(result.miso.size(), c.samples);
    for (size_t i = 0; i < c.samples; ++i) {
      const bool bit = ((c.answers[i / 8] >> (7 - i % 8)) & 1) != 0;
      EXPECT_EQ(result.miso[i], bit ? 1 : 0) << i;
    }
    // Nothing is driven after the stop: the last thing seen is the fall of
    // the byte that differed.
    const size_t changes = std::count_if(wire->seen.begin(), wire->seen.end(),
                                         [](const Seen& s) { return s.kind == Seen::Change; });
    EXPECT_EQ(changes, c.samples * 2);
  }
}

TEST_F(RunByCalls, FewerThanEightSamplesAreTheLowBitsOfTheByte) {
  wire->cts = {true, false, true};
  LineSchedule schedule;
  for (int i = 0; i < 3; ++i) schedule.SampleMiso();
  schedule.StopUnlessByte(0x05);
  EXPECT_FALSE(port->PortRunSchedule(schedule).stopped);
}

TEST_F(RunByCalls, WithoutAPortEverySampleIsZeroAndTheRunFails) {
  port = std::make_unique<ComPort>();
  LineSchedule schedule;
  schedule.Change(Line::Txd, true, 2'500);
  for (int i = 0; i < 3; ++i) schedule.SampleMiso();
  schedule.StopUnlessByte(0x00);
  const ScheduleResult result = port->PortRunSchedule(schedule);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.miso, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(port->LineLevel(Line::Txd), -1);
}

TEST_F(RunByCalls, AFailingCallFailsTheRunAndStaysTheLastError) {
  struct Case {
    bool failEscape, failModem;
    const char* op;
  };
  for (const Case& c : {Case{true, false, "EscapeFunction"}, Case{false, true, "ModemStatus"}}) {
    SCOPED_TRACE(c.op);
    Open({2'000}, 2'000);
    wire->cts = {true, true};
    wire->failEscape = c.failEscape;
    wire->failModem = c.failModem;
    LineSchedule schedule;
    schedule.Change(Line::Txd, true, 0);
    schedule.SampleMiso();
    const ScheduleResult failed = port->PortRunSchedule(schedule);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(std::string(port->PortLastError().op), c.op);
    EXPECT_EQ(failed.miso, (std::vector<uint8_t>{c.failModem ? uint8_t{0} : uint8_t{1}}));
    EXPECT_EQ(port->LineLevel(Line::Txd), c.failEscape ? -1 : 1);

    // A run that goes well afterwards is ok, and the failure stays on record.
    wire->failEscape = wire->failModem = false;
    EXPECT_TRUE(port->PortRunSchedule(schedule).ok);
    EXPECT_EQ(std::string(port->PortLastError().op), c.op);
  }
}

TEST_F(RunByCalls, ABackendThatRunsSchedulesItselfIsUsed) {
  struct Case {
    bool ok;
    int txd, dtr;  // LineLevel afterwards
  };
  for (const Case& c : {Case{true, 0, 1}, Case{false, -1, -1}}) {
    SCOPED_TRACE(c.ok ? "ok" : "failing");
    Open({2'000}, 2'000);
    port->LineRts(true);
    const LineSchedule* given = nullptr;
    wire->runSchedule = [&](const LineSchedule& s, ScheduleResult* result, Status* status) {
      given = &s;
      result->miso = {1, 0, 1};
      if (!c.ok) *status = Status::Fail("bitbang write", 0);
      return true;
    };
    Restart();
    LineSchedule schedule;
    schedule.Change(Line::Txd, true, 2'500);
    schedule.SampleMiso();
    schedule.Change(Line::Dtr, true, 0);
    schedule.Change(Line::Txd, false, 2'500);
    const ScheduleResult result = port->PortRunSchedule(schedule);
    EXPECT_EQ(given, &schedule);
    EXPECT_TRUE(wire->seen.empty()) << "no line call of its own";
    EXPECT_EQ(result.miso, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(result.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(std::string(port->PortLastError().op), "bitbang write");
    }
    EXPECT_EQ(port->LineLevel(Line::Txd), c.txd);
    EXPECT_EQ(port->LineLevel(Line::Dtr), c.dtr);
    EXPECT_EQ(port->LineLevel(Line::Rts), 1) << "a line the schedule left alone";
  }
}

TEST(LineScheduleLength, IsTheHoldsAndWaitsAlone) {
  struct Case {
    const char* what;
    std::function<void(LineSchedule&)> build;
    int64_t lengthNs;
    uint32_t shortestHoldNs;
  };
  const Case cases[] = {
      {"empty", [](LineSchedule&) {}, 0, 0},
      {"a level held from the start",
       [](LineSchedule& s) { s.Change(Line::Txd, true, 2'500, 1'000); }, 2'500, 2'500},
      {"two levels",
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 2'500);
         s.Change(Line::Txd, false, 2'500);
       },
       5'000, 2'500},
      {"another line's change sets the later hold",
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 2'500);
         s.Change(Line::Dtr, true, 0, 1'000);
         s.Change(Line::Txd, false, 1'200, 2'000);
       },
       5'500, 1'200},
      {"a read waits after the last change, waits and sleeps add, a check takes nothing",
       [](LineSchedule& s) {
         s.Change(Line::Txd, true, 2'500);
         s.SampleMiso(3'000);
         s.StopUnlessByte(0x00);
         s.Wait(1.5);
         s.Sleep(2);
       },
       3'505'500, 2'500},
      {"changes without holds",
       [](LineSchedule& s) {
         s.Change(Line::Rts, true, 0);
         s.Change(Line::Rts, false, 0);
       },
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineSchedule schedule;
    c.build(schedule);
    EXPECT_EQ(schedule.LengthNs(), c.lengthNs);
    EXPECT_EQ(schedule.ShortestHoldNs(), c.shortestHoldNs);
  }
}

// A backend family and exact backends side by side; every factory notes the
// name it was given.
class BackendFamily : public ::testing::Test {
 protected:
  void SetUp() override {
    wire = std::make_shared<Wire>();
    registry.Family("ftdi", [this](const std::string& name, Status* status, std::string* why) {
      opened.push_back("family " + name);
      if (name.find("MISSING") != std::string::npos) {
        *why = "kein FT232R-Kabel mit der Seriennummer MISSING";
        return std::unique_ptr<platform::Port>();
      }
      if (name.find("DENIED") != std::string::npos) {
        *status = Status::Fail("usb open", 13);
        return std::unique_ptr<platform::Port>();
      }
      *status = Status::Ok();
      return std::unique_ptr<platform::Port>(std::make_unique<TimedPort>(wire));
    });
    Exact("ftdix");
  }

  void Exact(const std::string& name) {
    registry.Backend(name, [this, name](Status* status) -> std::unique_ptr<platform::Port> {
      opened.push_back("exact " + name);
      *status = Status::Ok();
      return std::make_unique<TimedPort>(wire);
    });
  }

  int Open(const std::string& device) {
    opened.clear();
    registry.MapDevice(1, device);
    return port.PortOpen("COM1:9600,N,8,1");
  }

  std::shared_ptr<Wire> wire;
  std::vector<std::string> opened;
  testing::RegistryScope registry;
  ComPort port;
};

TEST_F(BackendFamily, NamesOfTheFamilyOpenThroughItsFactoryWithTheWholeName) {
  struct Case {
    const char* device;
    const char* opened;
  };
  const Case cases[] = {
      {"ftdi", "family ftdi"},         {"ftdi:A5XK3RJT", "family ftdi:A5XK3RJT"},
      {"ftdi,ttl", "family ftdi,ttl"}, {"ftdi:1:7,ttl", "family ftdi:1:7,ttl"},
      {"ftdix", "exact ftdix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(Open(c.device), 1);
    EXPECT_EQ(opened, std::vector<std::string>{c.opened});
  }
  // The family's ports run on the clock they bring.
  ASSERT_EQ(Open("ftdi"), 1);
  port.ClockStart();
  const int64_t before = wire->clock.now;
  port.ClockDelay(2.0);
  EXPECT_EQ(wire->clock.now - before, 2'000'000);
}

TEST_F(BackendFamily, AnExactRegistrationWins) {
  Exact("ftdi");
  EXPECT_EQ(Open("ftdi"), 1);
  EXPECT_EQ(opened, std::vector<std::string>{"exact ftdi"});
  EXPECT_EQ(Open("ftdi:A5XK3RJT"), 1);
  EXPECT_EQ(opened, std::vector<std::string>{"family ftdi:A5XK3RJT"});
  PortUnregisterBackendFamily("ftdi");
  EXPECT_EQ(Open("ftdi"), 1) << "the exact one stays";
}

TEST_F(BackendFamily, AFactoryThatFailsSaysWhyInItsOwnWordsOnlyForThatOpen) {
  EXPECT_EQ(Open("ftdi:MISSING"), 0);
  EXPECT_FALSE(port.PortIsOpen());
  EXPECT_EQ(port.PortOpenErrorText(), "kein FT232R-Kabel mit der Seriennummer MISSING");
  // Without words of its own, the system's error speaks (and, refused for
  // permission, what to do about it).
  EXPECT_EQ(Open("ftdi:DENIED"), 0);
  EXPECT_EQ(port.PortOpenErrorText().rfind(OsErrorText(13), 0), 0u) << port.PortOpenErrorText();
  EXPECT_EQ(Open("ftdi:MISSING"), 0);
  // A later open that fails for another reason is not blamed on the cable.
  EXPECT_EQ(port.PortOpen("X"), 0);
  EXPECT_EQ(port.PortOpenErrorText(), "kein gültiger Portname");
}

}  // namespace
}  // namespace korvane
