// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/language.h"
#include "serial/com_port.h"
#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/support/registry_scope.h"
#include "tests/support/serial_fakes.h"

namespace korvane {
namespace {

using Lines = std::deque<std::string>;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Drives a Terminal with no port open: ShowByte fills its views directly, so the tests of the line
// rules need no device. Members are destroyed in reverse order, so the terminal goes before the
// port it was built on, and the registry entries go last.
class TerminalModel : public ::testing::Test {
 protected:
  // Closes the port while the simulator that may lie behind it is still installed. This also runs
  // after tests that opened no port and installed no simulator.
  void TearDown() override {
    port.PortClose();
    sim::Uninstall();
  }
  testing::RegistryScope registry;
  ComPort port;
  Terminal terminal{port};
};

// A numbers line ends once it is longer than 40 characters: ten times "100 " makes 40 and stays
// open, the eleventh makes 44 and opens an empty line. "97 " gets there with the 14th, at 42. A
// text line ends after 26 characters or after a CR, which it keeps; the LF and the zero leave no
// trace in the text view.
TEST_F(TerminalModel, receivedBytesFillBothViewsByTheLineRules) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Lines bin, text;
    int binLine, textLine;
  };
  const std::string hundreds = "100 100 100 100 100 100 100 100 100 100 100 ";  // 44 characters
  const Case cases[] = {
      {"Hi CR LF", {72, 105, 13, 10}, {"72 105 13 10 "}, {"Hi\r", ""}, 0, 1},
      {"eleven 100s", std::vector<uint8_t>(11, 100), {hundreds, ""},
       {std::string(11, 'd')}, 1, 0},
      {"twelfth 100 starts a line", std::vector<uint8_t>(12, 100), {hundreds, "100 "},
       {std::string(12, 'd')}, 1, 0},
      {"a zero", {0}, {"0 "}, {""}, 0, 0},
      {"26 letters", std::vector<uint8_t>(26, 'a'), {Repeat("97 ", 14), Repeat("97 ", 12)},
       {std::string(26, 'a'), ""}, 1, 1},
  };
  for (const Case& c : cases) {
    // Hides the fixture's terminal, so each case starts with empty views.
    Terminal terminal(port);
    for (uint8_t b : c.bytes) terminal.ShowByte(b);
    EXPECT_EQ(terminal.BinLines(), c.bin) << c.name;
    EXPECT_EQ(terminal.TextLines(), c.text) << c.name;
    EXPECT_EQ(terminal.BinLine(), c.binLine) << c.name;
    EXPECT_EQ(terminal.TextLine(), c.textLine) << c.name;
  }
}

// Puts COM1 on a FakePort at 9600 baud. The test keeps its own share of the FakeLine, so it can
// feed errors in and read bytes and settings back even after the port was closed or reopened.
class TerminalOnFake : public TerminalModel {
 protected:
  void SetUp() override {
    TerminalModel::SetUp();
    line = std::make_shared<fakes::FakeLine>();
    // The factory holds the same FakeLine for each port it makes, so a reopen goes on recording
    // where the first open left off.
    registry.Backend("fake", fakes::FakeBackend(line));
    registry.MapDevice(1, "fake");
    ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  }
  std::shared_ptr<fakes::FakeLine> line;
};

// The entry grows up to the largest int and is cut to 255 only when sent, then returns to 0. In
// the last case 2147483648 is one too many for an int and goes out as 255; the 1 after it must
// start from a fresh entry.
TEST_F(TerminalOnFake, decimalEntrySendsOneByteOnEnter) {
  struct Case {
    std::string keys;
    std::vector<uint8_t> sent;
  };
  const Case cases[] = {
      {"300\r", {255}},
      {"65\r", {65}},
      {"\r", {0}},
      {"6x5\r", {65}},                 // other keys change nothing
      {"99999999999999\r", {255}},     // far beyond int: clamped, not wrapped
      {"2147483648\r1\r", {255, 1}},
  };
  for (const Case& c : cases) {
    line->output.clear();
    for (char k : c.keys) terminal.DecimalKey(k);
    EXPECT_EQ(line->output, c.sent) << c.keys;
    EXPECT_EQ(terminal.DecimalEntry(), 0);
  }
  // Without Enter nothing resets the entry, so the clamped value itself can be seen.
  for (char k : std::string("99999999999")) terminal.DecimalKey(k);
  EXPECT_EQ(terminal.DecimalEntry(), 2147483647);
}

// CR and backspace go out as bytes 13 and 8 like any letter; nothing is held back for editing.
TEST_F(TerminalOnFake, textEntrySendsEveryKey) {
  for (char k : std::string("Hi\r\b")) terminal.TextKey(k);
  EXPECT_EQ(line->output, (std::vector<uint8_t>{'H', 'i', 13, 8}));
}

TEST_F(TerminalOnFake, baudChangeReopensWithShortTimeoutsAndLetsTheTargetRun) {
  // Forgets the calls of the open in SetUp, so that the last call checked below is BaudChange's
  // own.
  line->calls.clear();
  EXPECT_EQ(terminal.BaudChange(1, "115200"), 1);
  ASSERT_FALSE(line->applied.empty());
  EXPECT_EQ(line->applied.back().baud, 115200u);
  // In the order Describe writes them: read interval, read multiplier, read constant, write
  // multiplier, write constant.
  EXPECT_EQ(fakes::Describe(line->timeouts), "1/1/2/10/2");
  EXPECT_EQ(line->calls.back(), "Escape 3");  // RTS on
}

TEST_F(TerminalOnFake, baudTextsThatAreNoNumberKeepTheDeviceAndItsSettings) {
  // Moves away from the 9600 of SetUp, so that keeping the present rate differs from falling back
  // to the first one.
  ASSERT_EQ(terminal.BaudChange(1, "4800"), 1);
  for (const char* text : {"", "abc", "96 00", "1:2", "9600,E", "-300"}) {
    EXPECT_EQ(terminal.BaudChange(1, text), 1) << text;
    EXPECT_EQ(port.PortDevice(), "fake") << text;
    EXPECT_EQ(line->applied.back().baud, 4800u) << text;
    EXPECT_EQ(line->applied.back().parity, platform::Parity::None) << text;
  }
  // 12345 is a proper number, so the 0 comes from the port's failure and not from the text.
  line->failing.insert("SetSettings");  // a rate the device refuses
  EXPECT_EQ(terminal.BaudChange(1, "12345"), 0);
}

// Counted from the page's entry or Clear, through reopens at other rates.
TEST_F(TerminalOnFake, receiveErrorsAreToldSinceTheLastClear) {
  // While this is unset, FakePort leaves the question to the base class; setting it makes the port
  // report.
  line->receiveErrors = platform::ReceiveErrorCounts{};
  auto happen = [&](uint32_t overrun, uint32_t framing, uint32_t parity) {
    // Adds to what the port has not yet handed over. FakePort returns to zero after each report,
    // so the totals expected below have to be summed above it.
    line->receiveErrors->overrun += overrun;
    line->receiveErrors->framing += framing;
    line->receiveErrors->parity += parity;
  };
  happen(0, 1, 0);  // before the page's entry: not the page's
  terminal.ClearViews();
  EXPECT_EQ(terminal.ReceiveErrorText(), "");
  happen(1, 2, 0);
  EXPECT_EQ(terminal.ReceiveErrorText(), "Empfangsfehler: 3 (2 Rahmen, 1 Überlauf)");
  // Still waiting in the port when BaudChange comes, so it must be fetched around the reopen: 2
  // framing, 1 parity and 1 overrun make 4.
  happen(0, 0, 1);
  ASSERT_EQ(terminal.BaudChange(1, "19200"), 1);
  EXPECT_EQ(terminal.ReceiveErrorText(), "Empfangsfehler: 4 (2 Rahmen, 1 Parität, 1 Überlauf)");
  EXPECT_TRUE(terminal.ReceiveErrors().reported);

  terminal.ClearViews();
  EXPECT_EQ(terminal.ReceiveErrorText(), "");
  happen(0, 0, 2);
  EXPECT_EQ(terminal.ReceiveErrorText(), "Empfangsfehler: 2 (2 Parität)");
}

// A window and a command line may each hold a terminal on the one port:
// what one is shown, typed or cleared stays its own.
TEST_F(TerminalOnFake, twoTerminalsKeepTheirViewsEntriesAndErrorCountsApart) {
  Terminal other(port);
  line->receiveErrors = platform::ReceiveErrorCounts{};
  line->receiveErrors->framing += 1;
  other.ClearViews();
  // Takes the changes made so far, so that a later text change could only come from bytes shown on
  // the other terminal.
  other.TakeChanges();
  line->receiveErrors->framing += 1;
  terminal.ClearViews();
  line->receiveErrors->framing += 1;

  for (uint8_t b : {72, 105, 13}) terminal.ShowByte(b);
  // Left without Enter on purpose: with a shared entry the 42 typed next would become 742 and go
  // out as 255.
  terminal.DecimalKey('7');
  line->output.clear();
  for (char k : std::string("42\r")) other.DecimalKey(k);

  EXPECT_EQ(terminal.TextLines(), (Lines{"Hi\r", ""}));
  EXPECT_EQ(other.TextLines(), Lines{""});
  EXPECT_EQ(other.BinLines(), Lines{""});
  EXPECT_EQ(other.TextLine(), 0);
  EXPECT_FALSE(other.TakeChanges().text.any);
  EXPECT_EQ(line->output, std::vector<uint8_t>{42});
  EXPECT_EQ(terminal.DecimalEntry(), 7);
  EXPECT_EQ(terminal.ReceiveErrorText(), "Empfangsfehler: 1 (1 Rahmen)");
  EXPECT_EQ(other.ReceiveErrorText(), "Empfangsfehler: 2 (2 Rahmen)");
}

// The line is one sentence with its counts in it, in English as a whole.
TEST_F(TerminalOnFake, receiveErrorsInEnglish) {
  line->receiveErrors = platform::ReceiveErrorCounts{};
  terminal.ClearViews();
  line->receiveErrors->framing = 2;
  line->receiveErrors->parity = 1;
  line->receiveErrors->overrun = 3;
  SetLanguage(Language::English);
  const std::string text = terminal.ReceiveErrorText();
  // The language outlives this test, and others expect German, so it is set back before the text
  // is checked.
  SetLanguage(Language::German);
  EXPECT_EQ(text, "Receive errors: 6 (2 framing, 1 parity, 3 overrun)");
}

// The numbers view read back as the bytes it shows.
std::vector<uint8_t> ShownBytes(const Terminal& terminal) {
  std::string all;
  for (const auto& l : terminal.BinLines()) all += l;
  std::istringstream numbers(all);
  std::vector<uint8_t> got;
  // Reads into an int, since >> into a uint8_t would take single characters instead of numbers.
  for (int v; numbers >> v;) got.push_back(static_cast<uint8_t>(v));
  return got;
}

// The target sends without a pause for about 3.5 s, some 1,152 bytes per
// 100 ms tick: each poll has to take all that arrived, not a block of it.
TEST_F(TerminalModel, floodAt115200IsShownTickByTickCompleteAndInOrder) {
  sim::Install(sim::Options{});
  registry.MapDevice(1, "sim");
  ASSERT_EQ(terminal.BaudChange(1, "115200"), 1);
  port.ClockStart();
  std::vector<uint8_t> sent(40000);
  // 31 * i runs through 256 values and repeats; i / 256 shifts each such block by one (index 0
  // gives 0, index 256 gives 1), so a lost or doubled block shows up.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 31 + i / 256);
  sim::TargetSend(sent);

  // Ten bits per byte on the line and ten ticks a second: 1152 bytes.
  const size_t perTick = 115200 / 10 / 10;
  size_t shown = 0;
  size_t mostWaiting = 0;
  double longestMs = 0;
  int ticks = 0;
  // The limit of 100 ticks ends the loop if bytes go missing.
  while (shown < sent.size() && ticks < 100) {
    port.ClockDelay(100);  // the poll timer's period, on the simulator's clock
    ++ticks;
    // Measured in real time, while ClockDelay moves the simulator's clock.
    const auto start = std::chrono::steady_clock::now();
    shown += terminal.Poll(std::chrono::milliseconds(20)).bytes;
    longestMs =
        std::max(longestMs,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    // Taken after the poll, so it counts what the poll left behind.
    mostWaiting = std::max<size_t>(mostWaiting, port.PortBytesWaiting());
  }
  EXPECT_LT(mostWaiting, 2 * perTick);
  // 40000 / 1152 gives 34, so 36 ticks are allowed.
  EXPECT_LE(ticks, static_cast<int>(sent.size() / perTick) + 2);
  EXPECT_LT(longestMs, 50.0);
  // A line holds at least 11 numbers, so 40000 bytes need at most 3637 lines and none is dropped
  // at the 10000 limit.
  EXPECT_EQ(ShownBytes(terminal), sent);
}

TEST_F(TerminalModel, endlessStreamKeepsTheViewsBounded) {
  for (int i = 0; i < 1'000'000; ++i)
    terminal.ShowByte(static_cast<uint8_t>(i % 251 == 0 ? 13 : 'x'));
  EXPECT_EQ(terminal.BinLines().size(), 10000u);
  EXPECT_EQ(terminal.TextLines().size(), 10000u);
  // The current line's index must follow when old lines are dropped, and still point at the last
  // one.
  EXPECT_EQ(terminal.BinLine(), static_cast<int>(terminal.BinLines().size()) - 1);
  EXPECT_EQ(terminal.TextLine(), static_cast<int>(terminal.TextLines().size()) - 1);
  const TerminalChanges changes = terminal.TakeChanges();
  EXPECT_GT(changes.bin.droppedFront, 0u);
}

TEST_F(TerminalModel, changesTellAMirrorWhatToRedraw) {
  terminal.TakeChanges();
  for (int i = 0; i < 11; ++i) terminal.ShowByte(100);
  TerminalChanges c = terminal.TakeChanges();
  EXPECT_TRUE(c.bin.any);
  EXPECT_EQ(c.bin.firstChanged, 0u);
  terminal.ShowByte(100);  // goes onto line 1
  c = terminal.TakeChanges();
  EXPECT_EQ(c.bin.firstChanged, 1u);
  EXPECT_FALSE(c.bin.emptied);
  terminal.ClearViews();
  c = terminal.TakeChanges();
  EXPECT_TRUE(c.bin.emptied);
  EXPECT_TRUE(c.text.emptied);
}

TEST_F(TerminalModel, changesOnceTakenAreNotReportedAgain) {
  // Enough text lines that the oldest go, so that droppedFront is set too.
  for (int i = 0; i < 10'200; ++i) terminal.ShowByte(13);
  const TerminalChanges first = terminal.TakeChanges();
  ASSERT_TRUE(first.bin.any);
  ASSERT_TRUE(first.text.any);
  // 10,200 CRs leave 10,201 text lines, 201 over the limit. The numbers view, with 14 of "13 " to
  // a line, stays far below it, so only the text is asked for dropped lines.
  ASSERT_GT(first.text.droppedFront, 0u);
  const TerminalChanges second = terminal.TakeChanges();
  for (const TerminalViewChange& view : {second.bin, second.text}) {
    EXPECT_FALSE(view.any);
    EXPECT_FALSE(view.emptied);
    EXPECT_EQ(view.droppedFront, 0u);
    EXPECT_EQ(view.firstChanged, 0u);
  }
}

TEST_F(TerminalModel, textViewKeepsTheLastTenThousandLines) {
  struct Case {
    int lines;  // ended by CR, each holding its own number
    std::string first;
    size_t dropped;
  };
  // The empty line after the last CR counts too: 9,999 ended lines make exactly 10,000, and 10,050
  // make 10,051, so 51 go and "51" is first.
  const Case cases[] = {{9'999, "0\r", 0}, {10'000, "1\r", 1}, {10'050, "51\r", 51}};
  for (const Case& c : cases) {
    Terminal terminal(port);
    for (int i = 0; i < c.lines; ++i) {
      for (char digit : std::to_string(i)) terminal.ShowByte(static_cast<uint8_t>(digit));
      terminal.ShowByte(13);
    }
    ASSERT_EQ(terminal.TextLines().size(), 10000u) << c.lines;
    EXPECT_EQ(terminal.TextLines().front(), c.first) << c.lines;
    EXPECT_EQ(terminal.TextLines().back(), "") << c.lines;
    EXPECT_EQ(terminal.TextLine(), 9999) << c.lines;
    EXPECT_EQ(terminal.TakeChanges().text.droppedFront, c.dropped) << c.lines;
  }
}

}  // namespace
}  // namespace korvane
