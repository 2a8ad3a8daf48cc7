// SPDX-License-Identifier: GPL-3.0-or-later
// Progress of a programming command on stderr: a bar that redraws itself on
// a terminal, a few plain lines anywhere else (logs, CI), each with the time
// the phase still needs at the pace of its pages so far.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "i18n/language.h"
#include "isp/report.h"

namespace korvane::cli {

class Progress {
 public:
  // Seconds on a clock that only goes forward; the estimate is made on it.
  using Clock = std::function<double()>;

  // Without a clock, the wall clock: the time a user waits.
  Progress(std::FILE* out, bool terminal, Clock clock = {});
  // The report to hand to a command. The first climb of the position is
  // labelled `first`, a climb after it returns to 0 `second`; the position
  // counts `one`/`many` (pages unless said otherwise), which it translates;
  // the labels come translated.
  IspReport Report(std::string first, std::string second, const char* one = TrNoop("Seite"),
                   const char* many = TrNoop("Seiten"));
  // Ends the bar's line if one is drawn.
  void Finish();

  // How long the phase under way still takes if its remaining steps go at
  // the pace of those done; nothing before its first step and after its last.
  std::optional<double> SecondsLeft() const;

 private:
  void Maximum(int value);
  void Position(int value);
  void Draw();

  std::FILE* out_;
  bool terminal_;
  Clock clock_;
  std::string labels_[2];
  std::string one_, many_;
  int phase_ = 0;
  int maximum_ = 0;
  int position_ = 0;
  double phaseStart_ = 0;  // on clock_, when the phase's position was 0
  double positionAt_ = 0;  // on clock_, when the position last changed
  int lastQuarter_ = -1;
  bool drawn_ = false;
  size_t drawnColumns_ = 0;  // of the bar's line as last drawn
};

// "noch 12 s", "noch 3 min": a time left as the progress line shows it.
std::string TimeLeftText(double seconds);

}  // namespace korvane::cli
