// SPDX-License-Identifier: GPL-3.0-or-later
// The chip's own program on the AVR core: what it sends and when, what it
// hears, RESET, the fuses' clock, its EEPROM, and programs that run wild.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial.h"
#include "sim/avr_target.h"
#include "sim/isp_chip.h"
#include "tests/sim/avr_image.h"
#include "tests/sim/spi_bench.h"

namespace korvane::sim {
namespace {

// UBRR 12 with U2X at 1 MHz: 8 * 13 cycles a bit, ten bits a frame.
constexpr int64_t kHelloFrameNs = 1'040'000;

Options Firmware(const Part& part = kAtmega8) {
  Options options;
  options.part = &part;
  options.target = TargetProgram::Firmware;
  return options;
}

class FirmwareTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    if (!FirmwareAvailable()) GTEST_SKIP() << "this build has no AVR core";
  }
  void TearDown() override {
    ProcessChip().OnMemoryChanged(nullptr);
    SimTest::TearDown();
  }

  // A new installation running `image` from the port's line settings on.
  void Run(const std::string& image, const std::string& line = "9600,N,8,1",
           const Options& options = Firmware()) {
    Start(options);
    ASSERT_EQ(port.PortOpen("COM1:" + line), 1);
    FlashInto(AvrImage(image));
    port.LineRts(true);
  }

  // What has arrived after waiting ms more on the virtual clock.
  std::string ReceivedAfter(double ms) {
    port.ClockDelay(ms);
    std::string text;
    uint8_t buffer[256];
    for (size_t got; (got = port.PortReadBytes(buffer, sizeof buffer)) > 0;)
      text.append(reinterpret_cast<const char*>(buffer), got);
    return text;
  }
};

TEST_F(FirmwareTest, helloArrivesFrameByFrameFromTheReleaseOfReset) {
  Run("hello");
  const int64_t released = NowNs();
  port.PortSetTimeouts(50);
  std::vector<int64_t> arrivals;
  std::string text;
  for (int i = 0; i < 7; ++i) {
    const int c = port.PortReadByte();
    ASSERT_GE(c, 0) << "byte " << i;
    text += static_cast<char>(c);
    arrivals.push_back(NowNs() - released);
  }
  EXPECT_EQ(text, "hello\r\n");
  // The start-up code and the USART's set-up take some hundred cycles.
  EXPECT_GE(arrivals[0], kHelloFrameNs);
  EXPECT_LE(arrivals[0], kHelloFrameNs + 300'000);
  for (size_t i = 1; i < arrivals.size(); ++i)
    EXPECT_NEAR(arrivals[i] - arrivals[i - 1], kHelloFrameNs, 20'000) << "byte " << i;
  EXPECT_EQ(port.PortReadByte(), -1) << "then it waits";

  // An echo comes back one frame of the program's after the port's frame ended.
  port.PortWriteByte('x');
  const int64_t sent = NowNs();
  EXPECT_EQ(port.PortReadByte(), 'x');
  EXPECT_GE(NowNs() - sent, kHelloFrameNs);
  EXPECT_LE(NowNs() - sent, kHelloFrameNs + 100'000);
}

TEST_F(FirmwareTest, aFrameThatStartsBeforeTheReceiverIsOnIsLost) {
  // The start-up code takes some hundred cycles before RXEN is set; the
  // first byte's start bit is gone by then, the second one's is not.
  Run("hello");
  port.PortWriteByte('M');
  port.PortWriteByte('o');
  EXPECT_EQ(ReceivedAfter(20), "hello\r\no");
  EXPECT_EQ(Count().targetFramingErrors, 0u);
}

// Both ways: the PC's receiver fails on a wrong rate or format as the
// chip's does, and says so as framing errors.
TEST_F(FirmwareTest, portBytesReachTheProgramOnlyAtARateItsReceiverTakes) {
  // The program runs at 9615 baud with U2X: ±1.5 % for 8N1.
  struct Case {
    std::string line;
    bool heard;
  };
  const Case cases[] = {
      {"9600,N,8,1", true},  {"9700,N,8,1", true},  {"9500,N,8,1", true},
      {"9400,N,8,1", false}, {"9800,N,8,1", false}, {"19200,N,8,1", false},
      {"4800,N,8,1", false}, {"9600,E,7,1", false}, {"9600,N,8,2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run("hello", c.line);
    const uint32_t framingBefore = port.PortReceiveErrors().framing;
    EXPECT_EQ(ReceivedAfter(20), c.heard ? "hello\r\n" : "");
    EXPECT_TRUE(port.PortReceiveErrors().reported);
    EXPECT_EQ(port.PortReceiveErrors().framing - framingBefore, c.heard ? 0u : 7u);
    for (char ch : std::string("abc")) port.PortWriteByte(ch);
    EXPECT_EQ(ReceivedAfter(10), c.heard ? "abc" : "");
    EXPECT_EQ(Count().targetFramingErrors, c.heard ? 0u : 3u);
  }
}

// The frames a port can be set to that the USART has too: at the same
// settings every byte of a long burst comes back, the burst takes its frames'
// time on the line, and a 7-bit frame carries 7 bits. At other settings both
// receivers see framing errors and nothing else.
TEST_F(FirmwareTest, everyFrameTheUsartHasIsExchangedAtTheSameSettingsOnly) {
  // UCSRC's format bits: UPM1:0 (bits 5:4), USBS (3), UCSZ1:0 (2:1).
  struct Case {
    const char* line;
    uint8_t format;
    bool heard;
    int frameBits;  // of the port's frame
  };
  const Case cases[] = {
      {"9600,N,8,1", 0x06, true, 10},
      {"9600,E,7,1", 0x24, true, 10},
      {"9600,O,7,1", 0x34, true, 10},
      {"9600,E,8,1", 0x26, true, 11},
      {"9600,O,8,1", 0x36, true, 11},
      {"9600,N,8,2", 0x0E, true, 11},
      {"9600,E,8,2", 0x2E, true, 12},
      {"9600,O,7,2", 0x3C, true, 11},
      {"9600,N,5,1", 0x00, true, 7},
      {"9600,E,6,2", 0x2A, true, 10},
      // The receiver looks at the first stop bit only: one or two make no odds.
      {"9600,N,8,1", 0x0E, true, 10},
      {"9600,E,8,2", 0x26, true, 12},
      {"9600,O,8,1", 0x26, false, 11},
      {"9600,N,8,1", 0x26, false, 10},
      {"9600,E,8,1", 0x06, false, 11},
      {"9600,E,7,1", 0x26, false, 10},
      {"9600,E,8,1", 0x24, false, 11},
      {"4800,E,8,1", 0x26, false, 11},
  };
  for (const Part* part : {&kAtmega8, &kAtmega328P}) {
    for (const Case& c : cases) {
      char format[8];
      std::snprintf(format, sizeof format, "0x%02X", c.format);
      SCOPED_TRACE(std::string(part->name) + " " + c.line + " against format " + format);
      const int dataBits = c.line[7] - '0';
      const auto onTheLine = [dataBits](const std::string& text) {
        std::string bits;
        for (const char ch : text) bits += static_cast<char>(ch & ((1 << dataBits) - 1));
        return bits;
      };
      Start(Firmware(*part));
      ASSERT_EQ(port.PortOpen(std::string("COM1:") + c.line), 1);
      FlashInto(AvrImage(part == &kAtmega8 ? "frames" : "frames_m328p"));
      Chip().eeprom[0] = c.format;
      port.LineRts(true);
      const uint32_t framingBefore = port.PortReceiveErrors().framing;
      EXPECT_EQ(ReceivedAfter(20), c.heard ? onTheLine("ok\r\n") : "");
      const uint32_t framingAfterOk = port.PortReceiveErrors().framing;
      EXPECT_EQ(framingAfterOk - framingBefore, c.heard ? 0u : 4u);

      // Longer than the receiver's buffer: a port frame shorter than its
      // line time would outrun the program's echo.
      constexpr int kBurst = 400;
      std::string sent;
      for (int i = 0; i < kBurst; ++i) sent += static_cast<char>(0x80 | (i * 7 % 128));
      const int64_t start = NowNs();
      for (const char ch : sent) port.PortWriteByte(static_cast<uint8_t>(ch));
      const double nsPerByte = static_cast<double>(NowNs() - start) / kBurst;
      const double frameNs = c.frameBits * 1e9 / std::stoi(c.line);
      EXPECT_NEAR(nsPerByte, frameNs + NativeUartProfile().byteOverheadNs, 1.0);

      const std::string expected = onTheLine(sent);
      const std::string echoed = ReceivedAfter(200);
      EXPECT_EQ(echoed.size(), c.heard ? expected.size() : 0u);
      EXPECT_TRUE(echoed == (c.heard ? expected : "")) << "first bytes differ or are missing";
      EXPECT_EQ(Count().targetFramingErrors, c.heard ? 0u : static_cast<uint64_t>(kBurst));
      EXPECT_EQ(Count().targetBytesDropped, 0u);
      EXPECT_EQ(port.PortReceiveErrors().framing, framingAfterOk)
          << "the program sent nothing it did not hear";
    }
  }
}

TEST_F(FirmwareTest, resetStopsTheProgramAndTheNextImageRunsOnRelease) {
  Run("hello");
  const std::string before = ReceivedAfter(3.5);
  EXPECT_EQ(before, "hel");
  port.LineRts(false);
  const uint64_t cycles = TargetCycles();
  EXPECT_EQ(ReceivedAfter(50), "") << "nothing more, not even the frame cut off";
  EXPECT_EQ(TargetCycles(), cycles) << "held in reset";

  FlashInto(AvrImage("other"));
  port.LineRts(true);
  EXPECT_EQ(ReceivedAfter(20), "other\r\n");
  EXPECT_LT(TargetCycles(), 25'000u) << "counted from the release";
}

TEST_F(FirmwareTest, eepromIsTheChipsOwnAndKeepsWhatTheProgramWrites) {
  int saves = 0;
  Start(Firmware());
  Chip().eeprom[0] = 'A';
  FlashInto(AvrImage("eeprom"));
  ProcessChip().OnMemoryChanged([&saves] { ++saves; });
  for (const char* expected : {"A.", "B.", "C."}) {
    SCOPED_TRACE(expected);
    port.LineRts(true);
    EXPECT_EQ(ReceivedAfter(20), expected);
    port.LineRts(false);
    EXPECT_EQ(Chip().eeprom[0], expected[0] + 1);
  }
  EXPECT_EQ(saves, 3) << "each write of the program is saved";
}

TEST_F(FirmwareTest, fusesSelectTheClockThatCyclesAreCountedAt) {
  struct Case {
    const char* name;
    uint8_t fuseLow;
    uint32_t crystalHz;
    uint64_t hz;
  };
  const FusePair factory{kAtmega8.low.factory, kAtmega8.high.factory};
  const uint8_t internal8 = ApplyClockPreset(kAtmega8.internal8MHz, factory).low;
  const uint8_t crystal = ApplyClockPreset(kAtmega8.externalCrystal, factory).low;
  const Case cases[] = {
      {"factory, internal 1 MHz", factory.low, 8'000'000, 1'000'000},
      {"internal 8 MHz", internal8, 8'000'000, 8'000'000},
      {"internal 2 MHz", 0xE2, 8'000'000, 2'000'000},
      {"crystal", crystal, 8'000'000, 8'000'000},
      {"crystal of 3.6864 MHz", crystal, 3'686'400, 3'686'400},
  };
  uint64_t perSecond[2] = {};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Options options = Firmware();
    options.externalClockHz = c.crystalHz;
    Start(options);
    FlashInto(AvrImage("toggle"));
    Chip().fuseLow = c.fuseLow;
    port.LineRts(true);
    port.ClockDelay(250);
    const uint64_t cycles = TargetCycles() * 4;
    EXPECT_NEAR(static_cast<double>(cycles), static_cast<double>(c.hz), c.hz * 1e-4);
    if (i < 2) perSecond[i] = cycles;
  }
  EXPECT_NEAR(static_cast<double>(perSecond[1]) / static_cast<double>(perSecond[0]), 8.0, 1e-3);
}

// Host time for one second of the program on the virtual clock, and how the
// program looked from the port meanwhile.
TEST_F(FirmwareTest, programsThatRunWildCostBoundedHostTimeAndNeverHang) {
  struct Case {
    const char* image;
    std::string says;
  };
  const Case cases[] = {
      {"erased", ""},   // round and round through erased flash
      {"sleeper", ""},  // asleep for good
      {"crash", "a"},   // stopped by a store beyond RAM: silent until reset
      {"toggle", ""},   // a tight loop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    Run(c.image);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReceivedAfter(1000), c.says);
    const double hostSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(hostSeconds, 2.0);
    EXPECT_NEAR(static_cast<double>(TargetCycles()), 1e6, 1e3) << "its clock ran on";
    std::printf("[ figures  ] %s: %.1f ms host for 1 s at 1 MHz\n", c.image, hostSeconds * 1e3);
  }
  // The crashed one starts afresh with the next reset.
  Run("crash");
  EXPECT_EQ(ReceivedAfter(20), "a");
  port.LineRts(false);
  port.LineRts(true);
  EXPECT_EQ(ReceivedAfter(20), "a");
}

TEST_F(FirmwareTest, aFloodGoesOutAtTheLineRateAndTheRestFallsAway) {
  // UBRR 0 with U2X at 1 MHz: 125 000 baud, 12 500 frames a second.
  Run("flood", "125000,N,8,1");
  EXPECT_NEAR(static_cast<double>(ReceivedAfter(100).size()), 1250, 2);
  EXPECT_GT(Count().targetBytesDropped, 1000u) << "writes while UDR was full";
  // Unread, the port's buffer fills and stays full.
  port.ClockDelay(2000);
  EXPECT_EQ(port.PortBytesWaiting(), 4096u);
}

TEST_F(FirmwareTest, realTimeRunsNoLongerThanTheBudgetAndSaysWhenItFellBehind) {
  struct Case {
    const char* image;
    uint32_t crystalHz;
    int64_t budgetNs;
    bool behind;
  };
  const FusePair factory{kAtmega8.low.factory, kAtmega8.high.factory};
  const Case cases[] = {
      {"toggle", 0, 50'000'000, false},       // 1 MHz: a few thousand cycles a call
      {"erased", 20'000'000, 100'000, true},  // 20 MHz in 0.1 ms of host time: no chance
      {"flood", 20'000'000, 100'000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    Options options = Firmware();
    options.virtualClock = false;
    options.hostBudgetNs = c.budgetNs;
    if (c.crystalHz != 0) options.externalClockHz = c.crystalHz;
    Run(c.image, "9600,N,8,1", options);
    if (c.crystalHz != 0) {
      port.LineRts(false);
      Chip().fuseLow = ApplyClockPreset(kAtmega8.externalCrystal, factory).low;
    }
    port.LineRts(false);
    const auto start = std::chrono::steady_clock::now();
    port.LineRts(true);
    TargetFellBehind();
    const auto elapsed = [&start] { return std::chrono::steady_clock::now() - start; };
    std::chrono::steady_clock::duration longest{};
    bool behind = false;
    while (elapsed() < std::chrono::milliseconds(200)) {
      const auto before = std::chrono::steady_clock::now();
      port.PortBytesWaiting();
      longest = std::max(longest, std::chrono::steady_clock::now() - before);
      behind = TargetFellBehind() || behind;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("[ figures  ] %s at %u Hz, budget %.1f ms: longest call %.2f ms, behind %d\n",
                c.image, c.crystalHz != 0 ? c.crystalHz : 1'000'000, c.budgetNs / 1e6,
                std::chrono::duration<double, std::milli>(longest).count(), behind ? 1 : 0);
    EXPECT_EQ(behind, c.behind);
    EXPECT_LT(longest, std::chrono::nanoseconds(c.budgetNs) + std::chrono::milliseconds(20));
    const uint32_t hz = c.crystalHz != 0 ? c.crystalHz : 1'000'000;
    const auto cycles = static_cast<double>(TargetCycles());
    // An instruction takes up to four cycles and may end past the wall clock.
    EXPECT_LE(cycles, std::chrono::duration<double>(elapsed()).count() * hz + 4)
        << "never ahead of the wall clock";
  }
}

TEST_F(FirmwareTest, realTimeReadWaitsForTheProgramsBytesAsTheyAreSent) {
  Options options = Firmware();
  options.virtualClock = false;
  Run("hello", "9600,N,8,1", options);
  port.PortSetTimeouts(100);
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  for (int i = 0; i < 7; ++i) {
    const int c = port.PortReadByte();
    ASSERT_GE(c, 0) << "byte " << i;
    text += static_cast<char>(c);
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(text, "hello\r\n");
  // Seven frames of 1.04 ms on the wall clock, not at once and not much later.
  EXPECT_GE(ms, 7.0);
  EXPECT_LT(ms, 100.0);
  port.PortWriteByte('r');
  EXPECT_EQ(port.PortReadByte(), 'r');
}

TEST_F(FirmwareTest, everyPartOfTheTableHasACoreAndTheNumberedUsartWorks) {
  for (const Part* part : AllParts()) {
    SCOPED_TRACE(part->name);
    Install(Firmware(*part));
    EXPECT_TRUE(FirmwareAvailable());
  }
  Run("hello_m328p", "9600,N,8,1", Firmware(kAtmega328P));
  // The ATmega328P's factory clock is its 8 MHz oscillator divided by 8.
  EXPECT_EQ(ReceivedAfter(20), "hello\r\n");
  port.PortWriteByte('m');
  EXPECT_EQ(ReceivedAfter(5), "m");
}

TEST_F(FirmwareTest, anImageLargerThanTheFlashIsRefusedBeforeItRuns) {
  const std::vector<uint8_t> image(kAtmega8.flashBytes * 2, 0x00);
  std::vector<uint8_t> eeprom(kAtmega8.eepromBytes, 0xFF);
  avr_target::Runner runner;
  EXPECT_EQ(runner.Start(kAtmega8, image, eeprom, 1'000'000, 0).Text(),
            "Programm passt nicht in den Flash des ATmega8 (16384 statt höchstens 8192 Bytes)");
  EXPECT_FALSE(runner.Active());
  // The chip's own flash always fits: a release runs it.
  Run("hello");
  EXPECT_EQ(TargetError(), "");
  EXPECT_EQ(ReceivedAfter(20), "hello\r\n");
}

TEST_F(FirmwareTest, theEchoStandInStaysTheDefault) {
  Start(Options{});
  FlashInto(AvrImage("hello"));
  port.LineRts(true);
  EXPECT_EQ(ReceivedAfter(20), "");
  port.PortWriteByte('e');
  EXPECT_EQ(ReceivedAfter(5), "e");
  EXPECT_EQ(TargetCycles(), 0u);
}

}  // namespace
}  // namespace korvane::sim
