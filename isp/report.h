// SPDX-License-Identifier: GPL-3.0-or-later
// What a programming command needs from whoever runs it: a place for its
// status text, a progress bar, a moment to let waiting window events run,
// and a way to be stopped.
// Empty callbacks are skipped, so a caller sets only what it shows.
#pragma once

#include <functional>
#include <string>

namespace korvane {

struct IspReport {
  std::function<void(const std::string&)> status;
  std::function<void(int)> progressMaximum;
  std::function<void(int)> progressPosition;
  std::function<void()> processEvents;
  // Asked between pages: true ends a write there (the chip keeps what it got).
  std::function<bool()> stopRequested;

  void Status(const std::string& text) const { if (status) status(text); }
  void ProgressMaximum(int value) const { if (progressMaximum) progressMaximum(value); }
  void ProgressPosition(int value) const { if (progressPosition) progressPosition(value); }
  void ProcessEvents() const { if (processEvents) processEvents(); }
  bool StopRequested() const { return stopRequested && stopRequested(); }
};

}  // namespace korvane
