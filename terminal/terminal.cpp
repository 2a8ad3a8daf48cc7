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

constexpr uint8_t kLf = 10;
constexpr uint8_t kCr = 13;

// Only the baud field may come from the text: a colon or comma in it would
// change which device opens or shift the other fields. Such a text does not
// parse, so the device keeps its settings.
std::string BaudField(const std::string& baudText) {
  const bool digitsOnly = !baudText.empty() && std::all_of(baudText.begin(), baudText.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  return digitsOnly ? baudText : "-";
}

std::string ErrorText(const platform::ReceiveErrorCounts& errors) {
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

}  // namespace

// The line at `index` changes; lines after it too.
void Terminal::View::Touch(size_t index) {
  if (!change.any || index < change.firstChanged) change.firstChanged = index;
  change.any = true;
}

void Terminal::View::NewLine() {
  lines.emplace_back();
  Touch(lines.size() - 1);
}

void Terminal::View::Bound() {
  while (lines.size() > kTerminalMaxLines) {
    lines.pop_front();
    --current;
    ++change.droppedFront;
    change.firstChanged = change.firstChanged > 0 ? change.firstChanged - 1 : 0;
    change.any = true;
  }
  current = std::max(current, 0);
}

std::string& Terminal::View::Current() {
  // The index can only point past the end if lines were dropped under it.
  if (static_cast<size_t>(current) >= lines.size()) current = static_cast<int>(lines.size()) - 1;
  return lines[static_cast<size_t>(current)];
}

void Terminal::View::Clear() {
  lines.assign(1, "");
  current = 0;
  change = TerminalViewChange{};
  change.any = true;
  change.emptied = true;
}

void Terminal::ShowByte(uint8_t value) {
  std::string& number = bin_.Current();
  number += std::to_string(value);
  number += ' ';
  bin_.Touch(static_cast<size_t>(bin_.current));
  if (number.size() > kBinLineWidth) {
    bin_.NewLine();
    bin_.current = static_cast<int>(bin_.lines.size()) - 1;
  }

  // A zero ends the text it is in, so it shows nothing; LF adds nothing.
  if (value != kLf && value != 0) {
    text_.Current() += static_cast<char>(value);
    text_.Touch(static_cast<size_t>(text_.current));
  }
  if (value == kCr) {
    text_.NewLine();
    ++text_.current;
  }
  if (text_.Current().size() > kTextLineWidth) {
    text_.NewLine();
    ++text_.current;
  }
  bin_.Bound();
  text_.Bound();
}

TerminalPollResult Terminal::Poll(std::chrono::microseconds budget) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + budget;
  TerminalPollResult result;
  uint8_t block[512];
  for (;;) {
    const size_t got = ReadPort(block, sizeof block);
    for (size_t i = 0; i < got; ++i) ShowByte(block[i]);
    result.bytes += got;
    if (got < sizeof block) break;  // nothing more waiting now
    if (Clock::now() >= deadline) {
      result.more = true;
      break;
    }
  }
  return result;
}

size_t Terminal::Receive(uint8_t* buffer, size_t size) { return ReadPort(buffer, size); }

void Terminal::DecimalKey(char key) {
  if (key >= '0' && key <= '9') {
    const int digit = key - '0';
    // Saturates instead of overflowing; anything above 255 sends 255 anyway.
    decimalEntry_ = decimalEntry_ > (INT_MAX - digit) / 10 ? INT_MAX : decimalEntry_ * 10 + digit;
  } else if (key == '\r') {
    WritePort(static_cast<uint8_t>(std::min(decimalEntry_, 255)));
    decimalEntry_ = 0;
  }
}

void Terminal::TextKey(char key) { WritePort(static_cast<uint8_t>(key)); }

void Terminal::ClearViews() {
  bin_.Clear();
  text_.Clear();
  errorsAtClear_ = PortErrors();
}

platform::ReceiveErrorCounts Terminal::ReceiveErrors() const {
  platform::ReceiveErrorCounts now = PortErrors();
  // A port's totals only go back to zero when the serial layer starts afresh.
  auto since = [](uint32_t total, uint32_t start) {
    return total >= start ? total - start : total;
  };
  now.overrun = since(now.overrun, errorsAtClear_.overrun);
  now.framing = since(now.framing, errorsAtClear_.framing);
  now.parity = since(now.parity, errorsAtClear_.parity);
  return now;
}

std::string Terminal::ReceiveErrorText() const { return ErrorText(ReceiveErrors()); }

int Terminal::BaudChange(int portNumber, const std::string& baudText) {
  return LetTargetRun(Reopen(portNumber, BaudField(baudText) + ",N,8,1"));
}

int Terminal::BaudChange(const std::string& portName, const std::string& baudText) {
  return LetTargetRun(Reopen(portName, BaudField(baudText) + ",N,8,1"));
}

TerminalChanges Terminal::TakeChanges() {
  TerminalChanges changes{bin_.change, text_.change};
  bin_.change = TerminalViewChange{};
  text_.change = TerminalViewChange{};
  return changes;
}

size_t Terminal::ReadPort(uint8_t* buffer, size_t size) {
  return port_.PortReadBytes(buffer, size);
}

void Terminal::WritePort(uint8_t value) { port_.PortWriteByte(value); }

platform::ReceiveErrorCounts Terminal::PortErrors() const { return port_.PortReceiveErrors(); }

int Terminal::Reopen(int portNumber, const std::string& settings) {
  return port_.PortOpen("COM" + std::to_string(portNumber) + ":" + settings);
}

int Terminal::Reopen(const std::string& portName, const std::string& settings) {
  return port_.PortOpenNamed(portName, settings);
}

// After a reopen by the baud selector.
int Terminal::LetTargetRun(int opened) {
  port_.PortSetTimeouts(2);
  // The target must run to talk; the reopen left RESET held.
  port_.LineRts(true);
  return opened;
}

}  // namespace korvane
