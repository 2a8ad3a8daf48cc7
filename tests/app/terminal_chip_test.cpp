// SPDX-License-Identifier: GPL-3.0-or-later
// The Terminal page runs the program another process wrote into the shared
// chip file (korvane-cli flash, then the window), at the wall clock's pace
// whatever clock the simulator runs on, and leaves the file free for the
// command line while it does.
#include <QTest>
#include <QTimer>
#include <chrono>

#include "app/wall_clock_pace.h"
#include "sim/file_lock.h"
#include "tests/app/window_fixture.h"
#include "tests/support/ns_clock.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kGreeting = "Hallo von Korvane";

std::string Example(const std::string& name) {
  return std::string(KORVANE_SOURCE_DIR) + "/examples/" + name;
}

// A factory-fresh chip with the program of `hexFile` in its flash, as
// korvane-cli flash leaves it.
sim::ChipState ChipWith(const std::string& hexFile) {
  sim::ChipState chip = sim::FactoryChip();
  const HexLoad load = HexLoadFile(hexFile);
  EXPECT_TRUE(load.ok) << load.error;
  if (load.image)
    std::copy_n(load.image->Data().begin(), chip.part->flashBytes, chip.flash.begin());
  return chip;
}

class TerminalChip : public testing::Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    if (!sim::FirmwareAvailable())
      GTEST_SKIP() << "this build runs no program on the simulated chip";
  }

  // The simulator as a user's window has it: running the chip's flash.
  static void Install(bool virtualClock) {
    sim::Options options;
    options.virtualClock = virtualClock;
    options.target = sim::TargetProgram::Firmware;
    options.recordEvents = false;
    sim::Install(options);
  }

  // Another process writes the chip file, as korvane-cli flash does.
  void OtherProcessWrites(const std::string& hexFile, const std::string& file = "") {
    ASSERT_EQ(sim::SaveChipFile(file.empty() ? ChipFile() : file, ChipWith(hexFile)).Text(), "");
  }

  std::string Received() { return Form().MemoTextIn->toPlainText().toStdString(); }

  // Lets the window run on its own timer until `text` is received; the wall
  // time that took, or nullopt when it did not come within `longest`.
  std::optional<std::chrono::milliseconds> WaitFor(const std::string& text,
                                                   std::chrono::milliseconds longest) {
    const SteadyClock::time_point start = SteadyClock::now();
    while (Received().find(text) == std::string::npos) {
      if (SteadyClock::now() - start > longest) return std::nullopt;
      QTest::qWait(5);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
  }

  // Ticks the page by hand, the simulator's clock moved in between, for as
  // long as `text` has not come (at most 3 s on that clock).
  bool TickUntil(const std::string& text) {
    TForm1& form = Form();
    form.Timer1->stop();
    const double start = form.Port().ClockMs();
    while (Received().find(text) == std::string::npos && form.Port().ClockMs() - start < 3000) {
      form.Port().ClockDelay(100);
      form.Timer1Timer();
    }
    return Received().find(text) != std::string::npos;
  }

  void EnterTerminal() {
    Form().TabControl1->setCurrentIndex(0);
    Form().TabControl1->setCurrentIndex(3);
  }

  // Whether korvane-cli could take the chip now.
  bool FileIsFree(const std::string& file) const {
    sim::FileLock other;
    int64_t holder = 0;
    std::string error;
    return other.TryAcquire(file + ".lock", &holder, &error) == sim::FileLock::Result::Taken;
  }
};

// The README's step: korvane-cli flash examples/hello.hex, then a window
// started afresh. Its greeting comes at once and a typed key comes back, in
// real time as on the virtual clock, on the process's board and on a named
// one with its file beside the default one.
TEST_F(TerminalChip, aFreshWindowRunsTheProgramAnotherProcessWroteAtTheWallClocksPace) {
  struct Case {
    const char* name;
    bool virtualClock;
    std::string device;
  };
  const Case cases[] = {
      {"virtual clock", true, "sim"},
      {"real time", false, "sim"},
      {"virtual clock, a board of its own", true, "sim:bench"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    std::filesystem::remove(ChipFile());
    Install(c.virtualClock);
    registry.MapDevice(1, c.device);
    const std::string file = sim::ChipFileFor(ChipFile(), c.device);
    OtherProcessWrites(Example("hello.hex"), file);

    TForm1& form = Start();
    form.TabControl1->setCurrentIndex(3);
    const auto greeted = WaitFor(kGreeting, 3s);
    ASSERT_TRUE(greeted) << Received();
    EXPECT_LT(*greeted, 1000ms);
    RecordProperty(std::string("greeting_ms_") + (c.virtualClock ? "virtual" : "real"),
                   static_cast<int>(greeted->count()));

    QTest::keyClicks(form.MemoTextOut, "#");
    const auto echoed = WaitFor("#", 3s);
    ASSERT_TRUE(echoed) << Received();
    EXPECT_LT(*echoed, 1000ms);
    // While the page runs the program, the command line can have the chip.
    EXPECT_TRUE(FileIsFree(file));
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
}

// Written again by another process while the window is open: the page's
// next opening of the port runs the new program. Opening it again with the
// file as the window left it takes no lock, so nobody is waited for.
TEST_F(TerminalChip, theNextOpeningRunsWhatAnotherProcessWroteMeanwhile) {
  Install(true);
  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(3);
  EXPECT_FALSE(TickUntil(kGreeting)) << "an erased chip greets";

  OtherProcessWrites(Example("hello.hex"));
  EXPECT_FALSE(TickUntil(kGreeting)) << "the running program changed under the page";
  EnterTerminal();
  EXPECT_TRUE(TickUntil(kGreeting)) << Received();

  // The baud selector reopens the port too.
  form.BaudSel->setCurrentIndex(form.BaudSel->findText("19200"));
  OtherProcessWrites(Example("blink.hex"));
  form.BaudSel->setCurrentIndex(form.BaudSel->findText("9600"));
  form.ClearClick();
  EXPECT_FALSE(TickUntil(kGreeting)) << "still the old program after the file changed";

  sim::FileLock other;
  int64_t holder = 0;
  std::string error;
  ASSERT_EQ(other.TryAcquire(ChipFile() + ".lock", &holder, &error), sim::FileLock::Result::Taken)
      << error;
  const SteadyClock::time_point start = SteadyClock::now();
  EnterTerminal();
  EXPECT_LT(SteadyClock::now() - start, 1s);
  EXPECT_TRUE(notices.empty()) << notices.front();
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Another process has the chip as the page opens: the page waits for it,
// with a notice and the window drawing, and then runs what it left.
TEST_F(TerminalChip, aChipAnotherProcessHoldsIsWaitedForAndThenRun) {
  Install(true);
  OtherProcessWrites(Example("hello.hex"));
  auto other = std::make_unique<sim::FileLock>();
  int64_t holder = 0;
  std::string error;
  ASSERT_EQ(other->TryAcquire(ChipFile() + ".lock", &holder, &error), sim::FileLock::Result::Taken)
      << error;
  TForm1& form = Start();
  QTimer::singleShot(300, [&other] { other.reset(); });
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(50);

  form.TabControl1->setCurrentIndex(3);

  EXPECT_GE(ticks, 3) << "the window did not answer while it waited";
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[0].find("Der simulierte Chip wird von Prozess"), std::string::npos)
      << notices[0];
  EXPECT_EQ(notices[1], "");
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(TickUntil(kGreeting)) << Received();
}

// The window's own Flash command and its Terminal share the file the same
// way on a board of its own: what the page writes is what the Terminal runs.
TEST_F(TerminalChip, aBoardOfItsOwnIsWrittenAndRunFromItsOwnFile) {
  Install(true);
  registry.MapDevice(1, "sim:bench");
  const std::string file = sim::ChipFileFor(ChipFile(), "sim:bench");
  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(2);
  files = {Example("hello.hex")};
  form.UploadClick();
  ASSERT_EQ(form.Edit6->text().toStdString(), "   ok") << (errors.empty() ? "" : errors[0]);
  sim::ChipState saved;
  ASSERT_EQ(sim::LoadChipFile(file, &saved).Text(), "");
  EXPECT_EQ(saved.flash, ChipWith(Example("hello.hex")).flash);
  EXPECT_FALSE(std::filesystem::exists(ChipFile())) << "the process's board's file was written";

  form.TabControl1->setCurrentIndex(3);
  EXPECT_TRUE(TickUntil(kGreeting)) << Received();
}

TEST(WallClockPace, movesAClockOnByTheWallTimeButNoFurtherThanItsLongestStep) {
  testing::NsClock clock;
  testing::NsClock other;
  WallClockPace pace(250ms);
  const SteadyClock::time_point t0 = SteadyClock::now();
  struct Step {
    const char* what;
    testing::NsClock* clock;
    std::chrono::milliseconds wall;      // since t0
    std::chrono::milliseconds byItself;  // the clock moved before the call
    int64_t movedNs;                     // by the call
  };
  const Step steps[] = {
      {"the first call only starts counting", &clock, 0ms, 0ms, 0},
      {"100 ms of wall time", &clock, 100ms, 0ms, 100'000'000},
      {"the clock did part of it itself", &clock, 200ms, 40ms, 60'000'000},
      {"the clock ran ahead: not moved, not back", &clock, 300ms, 150ms, 0},
      {"and is not paid back later", &clock, 400ms, 0ms, 100'000'000},
      {"a long gap moves it by the longest step", &clock, 10'400ms, 0ms, 250'000'000},
      {"another clock starts afresh", &other, 10'500ms, 0ms, 0},
      {"and then follows the wall", &other, 10'600ms, 0ms, 100'000'000},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.clock->now += std::chrono::nanoseconds(s.byItself).count();
    const int64_t before = s.clock->now;
    pace.Keep(*s.clock, t0 + s.wall);
    EXPECT_EQ(s.clock->now - before, s.movedNs);
  }
  // Started anew after a pause, it counts from there without moving.
  const int64_t before = clock.now;
  pace.Start(clock, t0 + 60'000ms);
  EXPECT_EQ(clock.now, before);
  pace.Keep(clock, t0 + 60'100ms);
  EXPECT_EQ(clock.now - before, 100'000'000);
}

}  // namespace
}  // namespace korvane
