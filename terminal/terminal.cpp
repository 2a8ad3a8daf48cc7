// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "i18n/language.h"
#include "serial/serial.h"

namespace korvane {
namespace {

struct View {
  std::deque<std::string> lines{""};
  int current = 0;  // BinLine or TextLine
  TerminalViewChange change;

  // The line at `current` changes; lines after it too.
  void Touch(size_t index) {
    if (!change.any || index < change.firstChanged) change.firstChanged = index;
    change.any = true;
  }
  void NewLine() {
    lines.emplace_back();
    Touch(lines.size() - 1);
  }
  void Bound() {
    while (lines.size() > kTerminalMaxLines) {
      lines.pop_front();
      --current;
      ++change.droppedFront;
      change.firstChanged = change.firstChanged > 0 ? change.firstChanged - 1 : 0;
      change.any = true;
    }
    current = std::max(current, 0);
  }
  std::string& Current() {
    // The index can only point past the end if lines were dropped under it.
    if (static_cast<size_t>(current) >= lines.size()) current = static_cast<int>(lines.size()) - 1;
    return lines[static_cast<size_t>(current)];
  }
  void Clear() {
    lines.assign(1, "");
    current = 0;
    change = TerminalViewChange{};
    change.any = true;
    change.emptied = true;
  }
};

View bin;
View text;
int decimalEntry = 0;
// PortReceiveErrors when the count last started from zero.
platform::ReceiveErrorCounts errorsAtClear;

constexpr uint8_t kLf = 10;
constexpr uint8_t kCr = 13;

}  // namespace

const std::deque<std::string>& TerminalBinLines() { return bin.lines; }
const std::deque<std::string>& TerminalTextLines() { return text.lines; }
int BinLine() { return bin.current; }
int TextLine() { return text.current; }
int DecimalEntry() { return decimalEntry; }

void TerminalShowByte(uint8_t value) {
  std::string& number = bin.Current();
  number += std::to_string(value);
  number += ' ';
  bin.Touch(static_cast<size_t>(bin.current));
  if (number.size() > kBinLineWidth) {
    bin.NewLine();
    bin.current = static_cast<int>(bin.lines.size()) - 1;
  }

  // A zero ends the text it is in, so it shows nothing; LF adds nothing.
  if (value != kLf && value != 0) {
    text.Current() += static_cast<char>(value);
    text.Touch(static_cast<size_t>(text.current));
  }
  if (value == kCr) {
    text.NewLine();
    ++text.current;
  }
  if (text.Current().size() > kTextLineWidth) {
    text.NewLine();
    ++text.current;
  }
  bin.Bound();
  text.Bound();
}

TerminalPollResult TerminalPoll(std::chrono::microseconds budget) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + budget;
  TerminalPollResult result;
  uint8_t block[512];
  for (;;) {
    const size_t got = PortReadBytes(block, sizeof block);
    for (size_t i = 0; i < got; ++i) TerminalShowByte(block[i]);
    result.bytes += got;
    if (got < sizeof block) break;  // nothing more waiting now
    if (Clock::now() >= deadline) {
      result.more = true;
      break;
    }
  }
  return result;
}

void TerminalDecimalKey(char key) {
  if (key >= '0' && key <= '9') {
    const int digit = key - '0';
    // Saturates instead of overflowing; anything above 255 sends 255 anyway.
    decimalEntry = decimalEntry > (INT_MAX - digit) / 10 ? INT_MAX : decimalEntry * 10 + digit;
  } else if (key == '\r') {
    PortWriteByte(std::min(decimalEntry, 255));
    decimalEntry = 0;
  }
}

void TerminalTextKey(char key) { PortWriteByte(static_cast<uint8_t>(key)); }

void TerminalResetDecimal() { decimalEntry = 0; }

void TerminalClearViews() {
  bin.Clear();
  text.Clear();
  errorsAtClear = PortReceiveErrors();
}

platform::ReceiveErrorCounts TerminalReceiveErrors() {
  platform::ReceiveErrorCounts now = PortReceiveErrors();
  // The serial layer's totals only go back to zero on its reset for tests.
  auto since = [](uint32_t total, uint32_t start) {
    return total >= start ? total - start : total;
  };
  now.overrun = since(now.overrun, errorsAtClear.overrun);
  now.framing = since(now.framing, errorsAtClear.framing);
  now.parity = since(now.parity, errorsAtClear.parity);
  return now;
}

std::string TerminalReceiveErrorText() {
  const platform::ReceiveErrorCounts errors = TerminalReceiveErrors();
  if (errors.Total() == 0) return "";
  std::string kinds;
  for (const auto& [count, pattern] : {std::pair{errors.framing, TrNoop("%1 Rahmen")},
                                       std::pair{errors.parity, TrNoop("%1 Parität")},
                                       std::pair{errors.overrun, TrNoop("%1 Überlauf")}}) {
    if (count == 0) continue;
    if (!kinds.empty()) kinds += ", ";
    kinds += Format(Tr(pattern), count);
  }
  return Format(Tr("Empfangsfehler: %1 (%2)"), errors.Total(), kinds);
}

namespace {

// Only the baud field may come from the text: a colon or comma in it would
// change which device opens or shift the other fields. Such a text does not
// parse, so the device keeps its settings.
std::string BaudField(const std::string& baudText) {
  const bool digitsOnly = !baudText.empty() && std::all_of(baudText.begin(), baudText.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  return digitsOnly ? baudText : "-";
}

// After a reopen by the baud selector.
int LetTargetRun(int opened) {
  PortSetTimeouts(2);
  // The target must run to talk; the reopen left RESET held.
  LineRts(true);
  return opened;
}

}  // namespace

int TerminalBaudChange(int portNumber, const std::string& baudText) {
  return LetTargetRun(
      PortOpen("COM" + std::to_string(portNumber) + ":" + BaudField(baudText) + ",N,8,1"));
}

int TerminalBaudChange(const std::string& portName, const std::string& baudText) {
  return LetTargetRun(PortOpenNamed(portName, BaudField(baudText) + ",N,8,1"));
}

TerminalChanges TerminalTakeChanges() {
  TerminalChanges changes{bin.change, text.change};
  bin.change = TerminalViewChange{};
  text.change = TerminalViewChange{};
  return changes;
}

void TerminalResetForTest() {
  TerminalClearViews();
  TerminalTakeChanges();
  decimalEntry = 0;
  errorsAtClear = platform::ReceiveErrorCounts{};
}

}  // namespace korvane
