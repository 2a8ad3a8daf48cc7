// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pipe.h"

namespace korvane::cli {
namespace {

// Plays a write of `pages` pages and its verify the way the flash writer
// reports them, and returns everything the progress printed.
std::string PlayWriteAndVerify(bool terminal, int pages) {
  testing::Pipe pipe;
  EXPECT_NE(pipe.writer(), nullptr);
  if (pipe.writer() == nullptr) return "";
  {
    Progress progress(pipe.writer(), terminal);
    const IspReport report = progress.Report("Schreiben", "Prüfen");
    report.ProgressMaximum(pages);
    for (int phase = 0; phase < 2; ++phase) {
      for (int p = 1; p <= pages; ++p) report.ProgressPosition(p);
      report.ProgressPosition(0);
    }
    progress.Finish();
  }
  return pipe.CloseAndRead();
}

TEST(Progress, plainOutputHasALinePerQuarterEndingAtTheLastPage) {
  EXPECT_EQ(PlayWriteAndVerify(false, 8),
            "Schreiben: 1/8 Seiten\nSchreiben: 2/8 Seiten\nSchreiben: 4/8 Seiten\n"
            "Schreiben: 6/8 Seiten\nSchreiben: 8/8 Seiten\n"
            "Prüfen: 1/8 Seiten\nPrüfen: 2/8 Seiten\nPrüfen: 4/8 Seiten\n"
            "Prüfen: 6/8 Seiten\nPrüfen: 8/8 Seiten\n");
  EXPECT_EQ(PlayWriteAndVerify(false, 1), "Schreiben: 1/1 Seite\nPrüfen: 1/1 Seite\n");
}

TEST(Progress, terminalBarFillsUpAndEndsEachPhaseWithANewline) {
  const std::string text = PlayWriteAndVerify(true, 3);
  const std::string full = std::string(30, '#') + "]   3/3 Seiten\n";
  // Both bars start in the same column, the umlaut counted as one character.
  EXPECT_NE(text.find("\rSchreiben  [" + full), std::string::npos) << text;
  EXPECT_NE(text.find("\rPrüfen     [" + full), std::string::npos) << text;
  // One line per phase: the bar redraws itself with \r in between.
  size_t newlines = 0;
  for (char c : text) newlines += c == '\n';
  EXPECT_EQ(newlines, 2u) << text;
  EXPECT_EQ(text.back(), '\n');
  // Partway, the bar is partly filled.
  std::string partly(10, '#');
  partly += std::string(20, '.') + "]   1/3 Seiten";
  EXPECT_NE(text.find(partly), std::string::npos) << text;
}

}  // namespace
}  // namespace korvane::cli
