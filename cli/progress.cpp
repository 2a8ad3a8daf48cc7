// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress.h"

#include "cli/output.h"

namespace korvane::cli {
namespace {

// Padded to a width in characters, not bytes, so that the bars of "Prüfen"
// and "Schreiben" start in the same column.
std::string Padded(const std::string& text, size_t width) {
  size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

std::string Printed(const char* format, int a, int b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

Progress::Progress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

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

void Progress::Maximum(int value) {
  maximum_ = value;
  position_ = 0;
  lastQuarter_ = -1;
}

void Progress::Position(int value) {
  if (value == 0 && position_ > 0) {
    // Back to the start: a further climb is the second phase.
    ++phase_;
    Finish();
    position_ = 0;
    lastQuarter_ = -1;
    return;
  }
  position_ = value;
  Draw();
}

void Progress::Draw() {
  if (maximum_ <= 0) return;
  const std::string& label = labels_[phase_ > 1 ? 1 : phase_];
  const std::string& unit = maximum_ == 1 ? one_ : many_;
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
    WriteText(out_, line);
    drawn_ = true;
    if (position_ == maximum_) Finish();
  } else {
    const int quarter = position_ * 4 / maximum_;  // a line per quarter
    if (quarter != lastQuarter_) {
      WriteText(out_, label + ": " + Printed("%d/%d ", position_, maximum_) + unit + "\n");
      lastQuarter_ = quarter;
    }
  }
}

void Progress::Finish() {
  if (drawn_) WriteText(out_, "\n");
  drawn_ = false;
}

}  // namespace korvane::cli
