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

#include "serial/serial.h"

namespace korvane {

// A view holds at most this many lines; the oldest go first.
inline constexpr size_t kTerminalMaxLines = 10000;
// Number lines end after more than 40 characters, text lines after more than 25.
inline constexpr size_t kBinLineWidth = 40;
inline constexpr size_t kTextLineWidth = 25;

// Received bytes as decimal numbers ("72 105 "), and as text (bytes as
// Latin-1 characters; a CR is kept in the line and starts the next one).
const std::deque<std::string>& TerminalBinLines();
const std::deque<std::string>& TerminalTextLines();
// The lines that received numbers and characters are appended to.
int BinLine();
int TextLine();
// The number being typed into the decimal entry.
int DecimalEntry();

// Shows one received byte in both views.
void TerminalShowByte(uint8_t value);

struct TerminalPollResult {
  size_t bytes = 0;   // shown in this poll
  bool more = false;  // the budget ran out with bytes still waiting
};
// Shows what is waiting on the port, read in blocks, for at most `budget`;
// the rest waits for the next poll.
TerminalPollResult TerminalPoll(std::chrono::microseconds budget);

// A key typed into the decimal entry: digits build the number, Enter sends
// it (above 255 as 255). Other keys change nothing.
void TerminalDecimalKey(char key);
// A key typed into the text entry: its code is sent.
void TerminalTextKey(char key);
void TerminalResetDecimal();
// Both views empty, appending from their first line again; the count of
// receive errors starts from zero too.
void TerminalClearViews();

// Receive errors of the port since the last TerminalClearViews (the page's
// entry or Clear), across reopens at other rates.
platform::ReceiveErrorCounts TerminalReceiveErrors();
// The same as the page shows it, "Empfangsfehler: 3 (2 Rahmen, 1 Überlauf)";
// "" while there are none.
std::string TerminalReceiveErrorText();

// Reopens COM<portNumber> at the baud rate typed or chosen, 8N1, with 2 ms
// time-outs, and lets the target run. Returns what the open returned.
int TerminalBaudChange(int portNumber, const std::string& baudText);
// The same for a port chosen by its name (a path, "ftdi:…").
int TerminalBaudChange(const std::string& portName, const std::string& baudText);

// What changed in the views since the last call, for a window that mirrors
// them: lines dropped from the top, and the first line (after the drop) that
// differs; everything from there on is new or changed.
struct TerminalViewChange {
  bool emptied = false;     // the view was emptied first: mirror it afresh
  size_t droppedFront = 0;
  size_t firstChanged = 0;
  bool any = false;
};
struct TerminalChanges {
  TerminalViewChange bin, text;
};
TerminalChanges TerminalTakeChanges();

void TerminalResetForTest();

}  // namespace korvane
