// SPDX-License-Identifier: GPL-3.0-or-later
// Progress of a programming command on stderr: a bar that redraws itself on
// a terminal, a few plain lines anywhere else (logs, CI).
#pragma once

#include <cstdio>
#include <string>

#include "i18n/language.h"
#include "isp/report.h"

namespace korvane::cli {

class Progress {
 public:
  Progress(std::FILE* out, bool terminal);
  // The report to hand to a command. The first climb of the position is
  // labelled `first`, a climb after it returns to 0 `second`; the position
  // counts `one`/`many` (pages unless said otherwise), which it translates;
  // the labels come translated.
  IspReport Report(std::string first, std::string second, const char* one = TrNoop("Seite"),
                   const char* many = TrNoop("Seiten"));
  // Ends the bar's line if one is drawn.
  void Finish();

 private:
  void Maximum(int value);
  void Position(int value);
  void Draw();

  std::FILE* out_;
  bool terminal_;
  std::string labels_[2];
  std::string one_, many_;
  int phase_ = 0;
  int maximum_ = 0;
  int position_ = 0;
  int lastQuarter_ = -1;
  bool drawn_ = false;
};

}  // namespace korvane::cli
