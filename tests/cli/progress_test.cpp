// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/hex.h"
#include "isp/flash_writer.h"
#include "sim/sim.h"
#include "tests/support/pipe.h"
#include "tests/support/sim_target.h"

namespace korvane::cli {
namespace {

// Plays a write of `pages` pages and its verify the way the flash writer
// reports them, each page ten seconds after the one before, and returns
// everything the progress printed.
std::string PlayWriteAndVerify(bool terminal, int pages) {
  testing::Pipe pipe;
  EXPECT_NE(pipe.writer(), nullptr);
  if (pipe.writer() == nullptr) return "";
  double now = 0;
  {
    Progress progress(pipe.writer(), terminal, [&now] { return now; });
    const IspReport report = progress.Report("Schreiben", "Prüfen");
    report.ProgressMaximum(pages);
    for (int phase = 0; phase < 2; ++phase) {
      for (int p = 1; p <= pages; ++p) {
        now += 10;
        report.ProgressPosition(p);
      }
      report.ProgressPosition(0);
    }
    progress.Finish();
  }
  return pipe.CloseAndRead();
}

TEST(Progress, plainOutputHasALinePerQuarterEndingAtTheLastPage) {
  EXPECT_EQ(PlayWriteAndVerify(false, 8),
            "Schreiben: 1/8 Seiten, noch 70 s\nSchreiben: 2/8 Seiten, noch 60 s\n"
            "Schreiben: 4/8 Seiten, noch 40 s\nSchreiben: 6/8 Seiten, noch 20 s\n"
            "Schreiben: 8/8 Seiten\n"
            "Prüfen: 1/8 Seiten, noch 70 s\nPrüfen: 2/8 Seiten, noch 60 s\n"
            "Prüfen: 4/8 Seiten, noch 40 s\nPrüfen: 6/8 Seiten, noch 20 s\n"
            "Prüfen: 8/8 Seiten\n");
  EXPECT_EQ(PlayWriteAndVerify(false, 1), "Schreiben: 1/1 Seite\nPrüfen: 1/1 Seite\n");
}

TEST(Progress, aPhaseThatEndsBeforeItsFirstPageShowsNothingOnEitherOutput) {
  // A verify that found a difference in its first run returns to 0 at once.
  for (const bool terminal : {false, true}) {
    testing::Pipe pipe;
    ASSERT_NE(pipe.writer(), nullptr);
    {
      Progress progress(pipe.writer(), terminal, [] { return 0.0; });
      const IspReport report = progress.Report("Prüfen", "Prüfen");
      report.ProgressMaximum(7);
      report.ProgressPosition(0);
      EXPECT_FALSE(progress.SecondsLeft().has_value());
      progress.Finish();
    }
    EXPECT_EQ(pipe.CloseAndRead(), "") << terminal;
  }
}

TEST(Progress, terminalBarFillsUpAndEndsEachPhaseWithANewline) {
  const std::string text = PlayWriteAndVerify(true, 3);
  // The last drawing is shorter than the one before (no time left): blanks
  // cover what that one had written there.
  const std::string full = std::string(30, '#') + "]   3/3 Seiten" + std::string(11, ' ') + "\n";
  // Both bars start in the same column, the umlaut counted as one character.
  EXPECT_NE(text.find("\rSchreiben  [" + full), std::string::npos) << text;
  EXPECT_NE(text.find("\rPrüfen     [" + full), std::string::npos) << text;
  // One line per phase: the bar redraws itself with \r in between.
  size_t newlines = 0;
  for (char c : text) newlines += c == '\n';
  EXPECT_EQ(newlines, 2u) << text;
  EXPECT_EQ(text.back(), '\n');
  // Partway, the bar is partly filled and says what is left.
  std::string partly(10, '#');
  partly += std::string(20, '.') + "]   1/3 Seiten, noch 20 s\r";
  EXPECT_NE(text.find(partly), std::string::npos) << text;
}

TEST(Progress, timeLeftInTenthsBelowTenSecondsInSecondsToNinetyNineThenInMinutes) {
  struct Case {
    double seconds;
    const char* says;
  };
  for (const Case c : {Case{0, "noch 0.1 s"}, Case{0.04, "noch 0.1 s"}, Case{1.37, "noch 1.4 s"},
                       Case{9.94, "noch 9.9 s"}, Case{9.96, "noch 10 s"}, Case{99.4, "noch 99 s"},
                       Case{100, "noch 2 min"}, Case{149, "noch 2 min"}, Case{151, "noch 3 min"},
                       Case{3600, "noch 60 min"}})
    EXPECT_EQ(TimeLeftText(c.seconds), c.says) << c.seconds;
}

// A flash write of the whole 8 KB on the simulated chip's own clock (the
// virtual one, so the load of the machine running the test does not count):
// halfway through each phase, the time left it shows is within a fifth of
// what that phase then still takes.
class ProgressOnTheChip : public testing::SimTarget {};

TEST_F(ProgressOnTheChip, timeLeftAtTheMidpointOfAnEightKilobyteWriteIsWithinAFifth) {
  const HexLoad load = HexLoadFile(KORVANE_FIXTURES "/code_8k.hex");
  ASSERT_TRUE(load.ok) << load.error;
  struct Case {
    const char* what;
    sim::WireProfile profile;
    FlashTiming timing;
  };
  for (const Case& c :
       {Case{"native port, the window's waits", sim::NativeUartProfile(), kWindowTiming},
        Case{"USB-serial cable, --fast", sim::UsbSerialProfile(), kFastTiming}}) {
    SCOPED_TRACE(c.what);
    sim::Options options;
    options.profile = c.profile;
    Start(options);
    testing::Pipe pipe;
    ASSERT_NE(pipe.writer(), nullptr);
    const auto now = [this] { return port.ClockMs() / 1000; };
    Progress progress(pipe.writer(), false, now);
    const IspReport shown = progress.Report("Schreiben", "Prüfen");

    // Per phase: the estimate at the midpoint, when that was, and when the
    // phase's last page was done.
    struct Phase {
      double estimate = -1, midpointAt = 0, endAt = 0;
    } phases[2];
    int phase = 0, last = 0;
    IspReport report = shown;
    report.progressPosition = [&](int position) {
      shown.ProgressPosition(position);
      if (position == 0) {
        if (last > 0) ++phase;
      } else if (phase < 2) {
        if (position == 64) {
          phases[phase].estimate = progress.SecondsLeft().value_or(-1);
          phases[phase].midpointAt = now();
        }
        if (position == 128) phases[phase].endAt = now();
      }
      last = position;
    };
    ASSERT_EQ(FlashWrite(job, *load.image, report, c.timing).outcome, FlashOutcome::Written);

    const std::string lines = pipe.CloseAndRead();
    for (int i = 0; i < 2; ++i) {
      const Phase& p = phases[i];
      const double took = p.endAt - p.midpointAt;
      ASSERT_GT(took, 0) << i;
      EXPECT_NEAR(p.estimate, took, 0.2 * took) << i;
      // The midpoint's line says that estimate.
      const std::string line = std::string(i == 0 ? "Schreiben" : "Prüfen") + ": 64/128 Seiten, " +
                               TimeLeftText(p.estimate) + "\n";
      EXPECT_NE(lines.find(line), std::string::npos) << line << lines;
    }
  }
}

}  // namespace
}  // namespace korvane::cli
