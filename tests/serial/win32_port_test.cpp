// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 backend through the serial procedures, on a port whose far end
// is a loopback plug: scripts/windows-check.sh gives wine a pseudo-terminal
// as COM port and echoes back whatever arrives. Without it these skip.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "serial/com_port.h"
#include "serial/platform.h"
#include "serial/serial.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The DCB as the device reports it, read with a handle of our own so that
// the backend's decoding is not what is being checked.
bool DeviceState(const std::string& name, DCB* dcb) {
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  *dcb = DCB{};
  dcb->DCBlength = sizeof *dcb;
  const bool ok = GetCommState(handle, dcb) != 0;
  CloseHandle(handle);
  return ok;
}

// The harness names the ports it linked to its pseudo-terminal; this test
// never picks a COM number by itself, so it cannot reach a real port.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = FromEnvironment("KORVANE_LOOPBACK_PORT");
    if (port.empty()) GTEST_SKIP() << "no loopback port (scripts/windows-check.sh attaches one)";
  }

  void Open(const std::string& mode = "9600,N,8,1") {
    ASSERT_EQ(com.PortOpen(port + ":" + mode), 1)
        << com.PortLastError().op << " " << com.PortLastError().osError;
  }

  // The echo comes back through the harness, so give it a moment.
  bool WaitUntilWaiting(unsigned int count) {
    const auto start = Clock::now();
    while (com.PortBytesWaiting() < count) {
      if (MsSince(start) > 3000) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return com.PortBytesWaiting() == count;
  }

  std::string port;
  ComPort com;
};

TEST_F(LoopbackTest, OpenAppliesTheModeTextAndLeavesTheLineRaw) {
  // A pseudo-terminal keeps eight data bits and no parity whatever it is
  // told, so only the rate and the stop bits can show the text took.
  for (const auto& [mode, baud, stopBits] : {std::tuple{"2400,N,8,2", 2400u, TWOSTOPBITS},
                                             std::tuple{"19200,N,8,1", 19200u, ONESTOPBIT}}) {
    SCOPED_TRACE(mode);
    Open(mode);
    EXPECT_EQ(com.PortDevice(), "\\\\.\\" + port);
    EXPECT_STREQ(com.PortLastError().op, "");
    com.PortClose();

    DCB dcb{};
    ASSERT_TRUE(DeviceState(port, &dcb)) << GetLastError();
    EXPECT_EQ(dcb.BaudRate, baud);
    EXPECT_EQ(dcb.StopBits, stopBits);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    // The terminal starts with XON/XOFF on; the open must have turned it off.
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
  }

  // And the backend reads the same back.
  platform::Status status;
  auto device = platform::OpenSystemDevice(port, &status);
  ASSERT_NE(device, nullptr) << status.op << " " << status.osError;
  platform::LineSettings settings;
  ASSERT_TRUE(device->GetSettings(&settings).ok);
  EXPECT_EQ(settings.baud, 19200u);
  EXPECT_EQ(settings.dataBits, 8);
  EXPECT_EQ(settings.parity, platform::Parity::None);
  EXPECT_EQ(settings.stopBits, platform::StopBits::One);
}

TEST_F(LoopbackTest, ReadWaitsOutTheTotalTimeoutAndNoLonger) {
  Open();
  // Open sets 300 ms plus 1 ms for the one byte asked for.
  auto start = Clock::now();
  EXPECT_EQ(com.PortReadByte(), -1);
  double waited = MsSince(start);
  EXPECT_GE(waited, 295.0);
  EXPECT_LT(waited, 600.0);

  com.PortSetTimeouts(2);
  start = Clock::now();
  EXPECT_EQ(com.PortReadByte(), -1);
  waited = MsSince(start);
  EXPECT_LT(waited, 100.0);
  EXPECT_STREQ(com.PortLastError().op, "");
}

TEST_F(LoopbackTest, WrittenValueGoesOutAsItsLowByte) {
  Open();
  com.PortWriteByte(300);
  EXPECT_EQ(com.PortReadByte(), 44);
  // Nothing else followed it, such as the value's high byte.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(com.PortBytesWaiting(), 0u);
  EXPECT_STREQ(com.PortLastError().op, "");
}

// XON/XOFF, CR/LF translation, NUL stripping or a terminal echo would each
// change or drop some of these.
TEST_F(LoopbackTest, EveryByteValuePassesUnchanged) {
  Open("115200,N,8,1");
  for (int value = 0; value < 256; ++value) com.PortWriteByte(value);
  ASSERT_TRUE(WaitUntilWaiting(256)) << com.PortBytesWaiting();
  std::vector<uint8_t> got(300);
  ASSERT_EQ(com.PortReadBytes(got.data(), got.size()), 256u);
  for (int value = 0; value < 256; ++value) EXPECT_EQ(got[value], value) << value;
  EXPECT_STREQ(com.PortLastError().op, "");
}

TEST_F(LoopbackTest, WaitingBytesAreCountedAndTakenUpToTheLimit) {
  Open();
  for (int value : {1, 2, 3, 4, 5}) com.PortWriteByte(value);
  ASSERT_TRUE(WaitUntilWaiting(5)) << com.PortBytesWaiting();

  uint8_t buffer[8] = {};
  EXPECT_EQ(com.PortReadBytes(buffer, 3), 3u);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(com.PortBytesWaiting(), 2u);
  EXPECT_EQ(com.PortReadBytes(buffer, sizeof buffer), 2u);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[1], 5);

  // With nothing queued it returns at once instead of waiting out the
  // 300 ms read time-out.
  const auto start = Clock::now();
  EXPECT_EQ(com.PortReadBytes(buffer, sizeof buffer), 0u);
  EXPECT_LT(MsSince(start), 100.0);
  EXPECT_STREQ(com.PortLastError().op, "");
}

TEST_F(LoopbackTest, PurgeDropsWhatHasArrived) {
  Open();
  for (int value : {9, 8, 7, 6}) com.PortWriteByte(value);
  ASSERT_TRUE(WaitUntilWaiting(4)) << com.PortBytesWaiting();
  com.PortPurge();
  EXPECT_EQ(com.PortBytesWaiting(), 0u);
  com.PortSetTimeouts(2);
  EXPECT_EQ(com.PortReadByte(), -1);
  EXPECT_STREQ(com.PortLastError().op, "");
}

// A pseudo-terminal has a break but no modem lines, so wine refuses DTR, RTS
// and the modem status there: that shows how a refused call is reported.
TEST_F(LoopbackTest, LineCallsReportARefusalWithTheCallsName) {
  Open();
  com.LineTxd(true);
  EXPECT_EQ(com.LineLevel(Line::Txd), 1);
  com.LineTxd(false);
  EXPECT_EQ(com.LineLevel(Line::Txd), 0);
  EXPECT_STREQ(com.PortLastError().op, "");

  com.LineDtr(true);
  EXPECT_EQ(com.LineLevel(Line::Dtr), -1);
  EXPECT_STREQ(com.PortLastError().op, "EscapeCommFunction");
  EXPECT_NE(com.PortLastError().osError, 0);

  Open();
  EXPECT_EQ(com.LineCts(), 0);
  EXPECT_STREQ(com.PortLastError().op, "GetCommModemStatus");
  EXPECT_NE(com.PortLastError().osError, 0);
}

// A pseudo-terminal has no UART to overrun, but the driver's error mask is
// still read on every queue query, so the port reports its (zero) counts.
TEST_F(LoopbackTest, ReceiveErrorsAreReportedAndNoneOnACleanLine) {
  Open("115200,N,8,1");
  for (int value = 0; value < 64; ++value) com.PortWriteByte(value);
  ASSERT_TRUE(WaitUntilWaiting(64)) << com.PortBytesWaiting();
  uint8_t buffer[64];
  EXPECT_EQ(com.PortReadBytes(buffer, sizeof buffer), 64u);
  const platform::ReceiveErrorCounts errors = com.PortReceiveErrors();
  EXPECT_TRUE(errors.reported);
  EXPECT_EQ(errors.Total(), 0u);
  EXPECT_STREQ(com.PortLastError().op, "");
}

// Ports above COM9 exist only under the device-namespace spelling, which
// the serial layer adds for five- and six-character names.
TEST_F(LoopbackTest, PortAboveNineOpensUnderTheNamespaceSpelling) {
  const std::string high = FromEnvironment("KORVANE_LOOPBACK_PORT_HIGH");
  if (high.empty()) GTEST_SKIP() << "no second loopback name";
  ASSERT_EQ(com.PortOpen(high + ":9600,N,8,1"), 1) << com.PortLastError().op;
  EXPECT_EQ(com.PortDevice(), "\\\\.\\" + high);
  com.PortWriteByte(0xA5);
  EXPECT_EQ(com.PortReadByte(), 0xA5);
}

// Needs no loopback: CreateFileA opens plain files too, and those must not
// count as a port.
TEST(Win32Device, PlainFileIsNoPort) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "korvane-not-a-port.bin";
  { std::ofstream(file) << "x"; }
  platform::Status status;
  EXPECT_EQ(platform::OpenSystemDevice(file.string(), &status), nullptr);
  EXPECT_STREQ(status.op, "GetCommState");
  EXPECT_NE(status.osError, 0);
  // Refused without keeping the file open.
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::remove(file, ec)) << ec.message();
}

TEST(Win32Device, MissingDeviceReportsCreateFile) {
  const std::filesystem::path missing =
      std::filesystem::temp_directory_path() / "korvane-no-such-device";
  platform::Status status;
  EXPECT_EQ(platform::OpenSystemDevice(missing.string(), &status), nullptr);
  EXPECT_STREQ(status.op, "CreateFileA");
  EXPECT_EQ(status.osError, ERROR_FILE_NOT_FOUND);
}

TEST(Win32Clock, CountsInRealTimeAndSpinsUntilTheTick) {
  platform::Clock& clock = platform::SystemClock();
  const int64_t frequency = clock.Frequency();
  ASSERT_GT(frequency, 1000);
  const int64_t begin = clock.Now();
  const int64_t target = begin + frequency / 50;  // 20 ms
  const auto start = Clock::now();
  clock.SpinUntil(target);
  EXPECT_GE(clock.Now(), target);
  EXPECT_GE(MsSince(start), 19.0);
  EXPECT_LT(MsSince(start), 500.0);

  const auto beforeSleep = Clock::now();
  clock.Sleep(30);
  EXPECT_GE(MsSince(beforeSleep), 25.0);
}

}  // namespace
}  // namespace korvane
