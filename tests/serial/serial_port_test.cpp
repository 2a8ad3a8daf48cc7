// SPDX-License-Identifier: GPL-3.0-or-later
// Ports as objects: each open port keeps its own line levels, call costs and
// time base, so that two of them run side by side, from two threads, without
// either seeing the other's changes; opening by name says why it failed.
#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial.h"
#include "tests/support/registry_scope.h"
#include "tests/support/serial_fakes.h"

namespace korvane {
namespace {

using platform::Status;

class SerialPorts : public ::testing::Test {
 protected:
  // A backend of its own for `name`: its own line, paced by its own clock.
  std::shared_ptr<fakes::FakeLine> Register(const std::string& name, fakes::FakeClock* clock) {
    auto line = std::make_shared<fakes::FakeLine>();
    registry.Backend(name, fakes::FakeBackend(line, 0, clock));
    return line;
  }

  testing::RegistryScope registry;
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

// The break (SCK) changes a line saw.
int SckCalls(const fakes::FakeLine& line) {
  int n = 0;
  for (const std::string& call : line.calls) n += call == "Escape 8" || call == "Escape 9";
  return n;
}

TEST_F(SerialPorts, twoPortsRunSideBySideFromTwoThreadsEachOnItsOwnLineAndClock) {
  fakes::FakeClock firstClock(1'000'000'000, 5'000), secondClock(1'000'000'000, 9'000'000);
  const auto firstLine = Register("first", &firstClock);
  const auto secondLine = Register("second", &secondClock);
  PortOpening a = OpenSerialPort("first", "9600,N,8,1");
  PortOpening b = OpenSerialPort("second", "19200,E,7,1");
  ASSERT_TRUE(a.port && a.applied) << a.reason;
  ASSERT_TRUE(b.port && b.applied) << b.reason;
  EXPECT_EQ(fakes::Describe(firstLine->current), "9600,N,8,1");
  EXPECT_EQ(fakes::Describe(secondLine->current), "19200,E,7,1");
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

  // Each line got exactly its own schedule's changes, each waited for on
  // its own clock: the whole schedule's length, counted from its own start.
  const int64_t lengthNs = Clocking(kToggles).LengthNs();
  EXPECT_EQ(SckCalls(*firstLine), 2 * kToggles);
  EXPECT_EQ(SckCalls(*secondLine), 2 * kToggles);
  EXPECT_EQ(firstClock.Now() - 5'000, lengthNs);
  EXPECT_EQ(secondClock.Now() - 9'000'000, lengthNs);

  // One closed, the other goes on.
  a.port.reset();
  EXPECT_EQ(firstLine->alive, 0);
  const size_t before = secondLine->calls.size();
  b.port->LineRts(true);
  EXPECT_EQ(secondLine->calls.size(), before + 1);
}

TEST_F(SerialPorts, openingByNameSaysWhyItFailed) {
  fakes::FakeClock clock(1'000'000'000, 0);
  Register("refusing", &clock)->failing = {"SetSettings"};
  registry.Family("cable", [](const std::string&, Status* status, std::string* why) {
    *status = Status::Fail("claim", 0);
    *why = "kein Kabel gefunden";
    return std::unique_ptr<platform::Port>();
  });
  struct Case {
    const char* name;
    bool opened;
    std::string reason;
  };
  const Case cases[] = {
      {"", false, "kein gültiger Portname"},
      {"cable:X1", false, "kein Kabel gefunden"},
      // Open, but with the settings refused: the port is there to close.
      {"refusing", true, OsErrorText(5)},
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
