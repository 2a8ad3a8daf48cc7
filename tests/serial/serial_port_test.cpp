// SPDX-License-Identifier: GPL-3.0-or-later
// Ports as objects: each open port keeps its own line levels, call costs and
// time base, so that two of them run side by side, from two threads, without
// either seeing the other's changes; opening by name says why it failed.
#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial.h"

namespace korvane {
namespace {

using platform::Escape;
using platform::Status;

// Nanosecond ticks that only the port's calls and the waits move.
class NsClock final : public platform::Clock {
 public:
  int64_t Frequency() override { return 1'000'000'000; }
  int64_t Now() override { return now.load(); }
  void SpinUntil(int64_t tick) override {
    if (tick > now.load()) now = tick;
  }
  void Sleep(uint32_t ms) override { now += int64_t{ms} * 1'000'000; }
  std::atomic<int64_t> now{1'000'000'000};
};

struct Change {
  Escape code;
  int64_t atNs;
};

// A wire whose line calls take `callNs` each on its own clock and land as
// they return; it records what reached it.
struct Wire {
  explicit Wire(int64_t callNs) : callNs(callNs) {}
  int64_t callNs;
  NsClock clock;
  std::vector<Change> changes;
  bool refuseSettings = false;
};

class WirePort final : public platform::Port {
 public:
  explicit WirePort(Wire* wire) : wire_(wire) {}
  Status GetSettings(platform::LineSettings*) override { return Status::Ok(); }
  Status SetSettings(const platform::LineSettings&) override {
    return wire_->refuseSettings ? Status::Fail("SetSettings", 0) : Status::Ok();
  }
  Status SetTimeouts(const platform::Timeouts&) override { return Status::Ok(); }
  Status WriteByte(uint8_t, bool* written) override {
    *written = true;
    return Status::Ok();
  }
  Status ReadByte(uint8_t*, bool* got) override {
    *got = false;
    return Status::Ok();
  }
  Status PurgeOutput() override { return Status::Ok(); }
  Status PurgeInput() override { return Status::Ok(); }
  Status InputQueue(uint32_t* count) override {
    *count = 0;
    return Status::Ok();
  }
  Status EscapeFunction(Escape code) override {
    wire_->clock.now += wire_->callNs;
    wire_->changes.push_back({code, wire_->clock.now.load()});
    return Status::Ok();
  }
  Status ModemStatus(uint32_t* bits) override {
    wire_->clock.now += wire_->callNs;
    *bits = 0;
    return Status::Ok();
  }

 private:
  Wire* wire_;
};

class SerialPorts : public ::testing::Test {
 protected:
  void SetUp() override { SerialResetForTest(); }
  void TearDown() override { SerialResetForTest(); }

  void Register(const std::string& name, Wire* wire) {
    PortRegisterBackend(
        name,
        [wire](Status* status) -> std::unique_ptr<platform::Port> {
          *status = Status::Ok();
          return std::make_unique<WirePort>(wire);
        },
        &wire->clock);
  }
};

// SCK toggled `toggles` times with a 2.5 us hold, MOSI set before each rise.
LineSchedule Clocking(int toggles) {
  LineSchedule schedule;
  for (int i = 0; i < toggles; ++i) {
    schedule.Change(Line::Dtr, i % 4 < 2, 0);
    schedule.Change(Line::Txd, true, 2'500, 1'500);
    schedule.Change(Line::Txd, false, 2'500);
  }
  return schedule;
}

// The shortest time between two SCK changes the wire saw.
int64_t ShortestSckLevel(const Wire& wire) {
  int64_t shortest = -1, last = -1;
  for (const Change& c : wire.changes) {
    if (c.code != Escape::SetBreak && c.code != Escape::ClrBreak) continue;
    if (last >= 0 && (shortest < 0 || c.atNs - last < shortest)) shortest = c.atNs - last;
    last = c.atNs;
  }
  return shortest;
}

TEST_F(SerialPorts, twoPortsRunSideBySideFromTwoThreadsEachOnItsOwnWireAndClock) {
  // Calls of different cost, so that a shared measurement would show.
  Wire slow(5'000), fast(500);
  Register("slow", &slow);
  Register("fast", &fast);
  PortOpening a = OpenSerialPort("slow", "9600,N,8,1");
  PortOpening b = OpenSerialPort("fast", "9600,N,8,1");
  ASSERT_TRUE(a.port && a.applied) << a.reason;
  ASSERT_TRUE(b.port && b.applied) << b.reason;
  a.port->LineDtr(true);
  EXPECT_EQ(a.port->LineLevel(Line::Dtr), 1);
  EXPECT_EQ(b.port->LineLevel(Line::Dtr), -1) << "a level set on one port shows on the other";

  constexpr int kToggles = 2'000;
  std::thread first([&] {
    a.port->ClockStart();
    a.port->RunSchedule(Clocking(kToggles));
  });
  std::thread second([&] {
    b.port->ClockStart();
    b.port->RunSchedule(Clocking(kToggles));
  });
  first.join();
  second.join();

  // Each wire got exactly its own schedule's changes (DTR changes only when
  // it moves), paced by its own calls: every level its hold, or the one
  // call in it where that takes longer.
  for (Wire* wire : {&slow, &fast}) {
    int sck = 0;
    for (const Change& c : wire->changes)
      sck += c.code == Escape::SetBreak || c.code == Escape::ClrBreak;
    EXPECT_EQ(sck, 2 * kToggles);
    EXPECT_EQ(ShortestSckLevel(*wire), std::max<int64_t>(2'500, wire->callNs)) << wire->callNs;
  }
  // The process's own port, the one the procedures act on, saw none of it.
  EXPECT_FALSE(PortIsOpen());

  // One closed, the other goes on.
  a.port.reset();
  const size_t before = fast.changes.size();
  b.port->LineRts(true);
  EXPECT_EQ(fast.changes.size(), before + 1);
}

TEST_F(SerialPorts, openingByNameSaysWhyItFailed) {
  Wire refusing(0);
  refusing.refuseSettings = true;
  Register("refusing", &refusing);
  PortRegisterBackendFamily("cable", [](const std::string&, Status* status, std::string* why) {
    *status = Status::Fail("claim", 0);
    *why = "kein Kabel gefunden";
    return std::unique_ptr<platform::Port>();
  });
  struct Case {
    const char* name;
    bool opened;
    const char* reason;
  };
  const Case cases[] = {
      {"", false, "kein gültiger Portname"},
      {"cable:X1", false, "kein Kabel gefunden"},
      // Open, but with the settings refused: the port is there to close.
      {"refusing", true, "Einstellungen abgelehnt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PortOpening opening = OpenSerialPort(c.name, "9600,N,8,1");
    EXPECT_EQ(opening.port != nullptr, c.opened);
    EXPECT_FALSE(opening.applied);
    EXPECT_FALSE(opening.status.ok);
    EXPECT_EQ(opening.reason, c.reason);
  }
}

}  // namespace
}  // namespace korvane
