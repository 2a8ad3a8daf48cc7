#include "cli/progress.h"

namespace korvane::cli {

Progress::Progress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

IspReport Progress::Report(std::string first, std::string second) {
  labels_[0] = std::move(first);
  labels_[1] = std::move(second);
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
  const char* unit = maximum_ == 1 ? "Seite" : "Seiten";
  if (terminal_) {
    constexpr int kWidth = 30;
    const int filled = position_ * kWidth / maximum_;
    std::fprintf(out_, "\r%-10s [%s%s] %3d/%d %s", label.c_str(),
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), position_,
                 maximum_, unit);
    drawn_ = true;
    if (position_ == maximum_) Finish();
  } else {
    const int quarter = position_ * 4 / maximum_;  // a line per quarter
    if (quarter != lastQuarter_) {
      std::fprintf(out_, "%s: %d/%d %s\n", label.c_str(), position_, maximum_, unit);
      lastQuarter_ = quarter;
    }
  }
  std::fflush(out_);
}

void Progress::Finish() {
  if (drawn_) std::fputc('\n', out_);
  drawn_ = false;
  std::fflush(out_);
}

}  // namespace korvane::cli
