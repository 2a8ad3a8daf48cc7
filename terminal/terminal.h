// SPDX-License-Identifier: GPL-3.0-or-later
// The Terminal page without its window: what received bytes do to the two
// views (numbers and text), the receive errors since the page's entry, what
// typed keys send, and the reopening at another baud rate. The page glue in
// app/ mirrors the views, shows the errors and forwards its keys.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "serial/com_port.h"
#include "serial/serial.h"

namespace korvane {

// A view holds at most this many lines; the oldest go first.
inline constexpr size_t kTerminalMaxLines = 10000;
// Number lines end after more than 40 characters, text lines after more than 25.
inline constexpr size_t kBinLineWidth = 40;
inline constexpr size_t kTextLineWidth = 25;

struct TerminalPollResult {
  size_t bytes = 0;   // shown in this poll
  bool more = false;  // the budget ran out with bytes still waiting
};

// What changed in a view since the last TakeChanges, for a window that
// mirrors it: lines dropped from the top, and the first line (after the
// drop) that differs; everything from there on is new or changed.
struct TerminalViewChange {
  bool emptied = false;     // the view was emptied first: mirror it afresh
  size_t droppedFront = 0;
  size_t firstChanged = 0;
  bool any = false;
};
struct TerminalChanges {
  TerminalViewChange bin, text;
};

// One terminal on a port it is given: its two views, the number being typed
// and the receive errors counted from the last ClearViews.
class Terminal {
 public:
  // Every use of the port is on `port`, which must outlive the terminal.
  explicit Terminal(ComPort& port) : port_(port) {}

  // Received bytes as decimal numbers ("72 105 "), and as text (bytes as
  // Latin-1 characters; a CR is kept in the line and starts the next one).
  const std::deque<std::string>& BinLines() const { return bin_.lines; }
  const std::deque<std::string>& TextLines() const { return text_.lines; }
  // The lines that received numbers and characters are appended to.
  int BinLine() const { return bin_.current; }
  int TextLine() const { return text_.current; }
  // The number being typed into the decimal entry.
  int DecimalEntry() const { return decimalEntry_; }

  // Shows one received byte in both views.
  void ShowByte(uint8_t value);
  // Shows what is waiting on the port, read in blocks, for at most `budget`;
  // the rest waits for the next poll.
  TerminalPollResult Poll(std::chrono::microseconds budget);
  // What the port has received, up to `size` bytes, without showing it: for
  // a front end that passes the bytes on as they come.
  size_t Receive(uint8_t* buffer, size_t size);

  // A key typed into the decimal entry: digits build the number, Enter sends
  // it (above 255 as 255). Other keys change nothing.
  void DecimalKey(char key);
  // A key typed into the text entry: its code is sent.
  void TextKey(char key);
  void ResetDecimal() { decimalEntry_ = 0; }
  // Both views empty, appending from their first line again; the count of
  // receive errors starts from zero too.
  void ClearViews();

  // Receive errors of the port since the last ClearViews (the page's entry
  // or Clear), across reopens at other rates.
  platform::ReceiveErrorCounts ReceiveErrors() const;
  // The same as the page shows it, "Empfangsfehler: 3 (2 Rahmen, 1 Überlauf)";
  // "" while there are none.
  std::string ReceiveErrorText() const;

  // Reopens COM<portNumber> at the baud rate typed or chosen, 8N1, with 2 ms
  // time-outs, and lets the target run. Returns what the open returned.
  int BaudChange(int portNumber, const std::string& baudText);
  // The same for a port chosen by its name (a path, "ftdi:…").
  int BaudChange(const std::string& portName, const std::string& baudText);

  TerminalChanges TakeChanges();

 private:
  struct View {
    std::deque<std::string> lines{""};
    int current = 0;  // BinLine or TextLine
    TerminalViewChange change;

    void Touch(size_t index);
    void NewLine();
    void Bound();
    std::string& Current();
    void Clear();
  };

  // Every use of the port goes through these.
  size_t ReadPort(uint8_t* buffer, size_t size);
  void WritePort(uint8_t value);
  platform::ReceiveErrorCounts PortErrors() const;
  int Reopen(int portNumber, const std::string& settings);
  int Reopen(const std::string& portName, const std::string& settings);
  int LetTargetRun(int opened);

  ComPort& port_;
  View bin_;
  View text_;
  int decimalEntry_ = 0;
  // PortReceiveErrors when the count last started from zero.
  platform::ReceiveErrorCounts errorsAtClear_;
};

}  // namespace korvane
