// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "cli/output.h"

namespace korvane::cli {
namespace {

size_t Columns(const std::string& text) {
  size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters;
}

// Padded to a width in characters, not bytes, so that the bars of "Prüfen"
// and "Schreiben" start in the same column.
std::string Padded(const std::string& text, size_t width) {
  const size_t characters = Columns(text);
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

std::string Printed(const char* format, int a, int b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Up to this many seconds the time left is told in tenths, so that a short
// phase is not off by half a second; then in seconds, above in minutes.
constexpr double kMostTenthsShown = 9.95;
constexpr long kMostSecondsShown = 99;

}  // namespace

std::string TimeLeftText(double seconds) {
  if (seconds < kMostTenthsShown) {
    // "noch 0.0 s" would read as done while a step is still under way.
    char tenths[16];
    std::snprintf(tenths, sizeof tenths, "%.1f", std::max(0.1, seconds));
    return Format(Tr("noch %1 s"), tenths);
  }
  const long whole = std::lround(seconds);
  if (whole <= kMostSecondsShown) return Format(Tr("noch %1 s"), whole);
  return Format(Tr("noch %1 min"), (whole + 30) / 60);
}

Progress::Progress(std::FILE* out, bool terminal, Clock clock)
    : out_(out), terminal_(terminal), clock_(clock ? std::move(clock) : Clock(WallSeconds)) {}

IspReport Progress::Report(std::string first, std::string second, const char* one,
                           const char* many) {
  labels_[0] = std::move(first);
  labels_[1] = std::move(second);
  one_ = Tr(one);
  many_ = Tr(many);
  phase_ = 0;
  IspReport report;
  report.progressMaximum = [this](int v) { Maximum(v); };
  report.progressPosition = [this](int v) { Position(v); };
  return report;
}

std::optional<double> Progress::SecondsLeft() const {
  if (position_ <= 0 || position_ >= maximum_) return std::nullopt;
  const double perStep = (positionAt_ - phaseStart_) / position_;
  return perStep * (maximum_ - position_);
}

void Progress::Maximum(int value) {
  maximum_ = value;
  position_ = 0;
  lastQuarter_ = -1;
  phaseStart_ = clock_();
}

void Progress::Position(int value) {
  // Back at the start before any step: nothing to show, no phase ended.
  if (value == 0 && position_ == 0) return;
  if (value == 0) {
    // Back to the start: a further climb is the second phase.
    ++phase_;
    Finish();
    position_ = 0;
    lastQuarter_ = -1;
    phaseStart_ = clock_();
    return;
  }
  position_ = value;
  positionAt_ = clock_();
  Draw();
}

void Progress::Draw() {
  if (maximum_ <= 0) return;
  const std::string& label = labels_[phase_ > 1 ? 1 : phase_];
  const std::string& unit = maximum_ == 1 ? one_ : many_;
  const std::optional<double> left = SecondsLeft();
  const std::string leftText = left ? ", " + TimeLeftText(*left) : "";
  if (terminal_) {
    constexpr int kWidth = 30;
    const int filled = position_ * kWidth / maximum_;
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict, wrongly)
    // about a literal added in front of a temporary string.
    std::string line = "\r";
    line += Padded(label, 10);
    line += " [";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kWidth - filled), '.');
    line += "] ";
    line += Printed("%3d/%d ", position_, maximum_);
    line += unit;
    line += leftText;
    // A shorter line than the last leaves none of that one's end behind.
    const size_t columns = Columns(line) - 1;
    if (drawn_ && columns < drawnColumns_) line.append(drawnColumns_ - columns, ' ');
    drawnColumns_ = columns;
    WriteText(out_, line);
    drawn_ = true;
    if (position_ == maximum_) Finish();
  } else {
    const int quarter = position_ * 4 / maximum_;  // a line per quarter
    if (quarter != lastQuarter_) {
      WriteText(out_,
                label + ": " + Printed("%d/%d ", position_, maximum_) + unit + leftText + "\n");
      lastQuarter_ = quarter;
    }
  }
}

void Progress::Finish() {
  if (drawn_) WriteText(out_, "\n");
  drawn_ = false;
  drawnColumns_ = 0;
}

}  // namespace korvane::cli
