// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX device backend on a pseudo-terminal pair: the serial layer holds
// the slave as COM1 while the test plays the far end on the master.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "serial/com_port.h"
#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/support/registry_scope.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0) << "posix_openpt: " << errno;
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const char* name = ptsname(master);
    ASSERT_NE(name, nullptr);
    slavePath = name;
    registry.MapDevice(1, slavePath);
  }

  void TearDown() override {
    com.PortClose();
    if (master >= 0) close(master);
  }

  void OpenCom1() { ASSERT_EQ(com.PortOpen("COM1:9600,N,8,1"), 1) << com.PortLastError().op; }

  void SendFromFarEnd(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The pty hands bytes to the slave asynchronously, so give them a moment.
  bool WaitUntilWaiting(unsigned int count) {
    auto start = Clock::now();
    while (com.PortBytesWaiting() != count) {
      if (MsSince(start) > 2000) return false;
      usleep(1000);
    }
    return true;
  }

  // Bytes that reach the far end within `ms`.
  std::vector<uint8_t> ReceiveAtFarEnd(int ms) {
    std::vector<uint8_t> got;
    pollfd entry{master, POLLIN, 0};
    while (poll(&entry, 1, ms) == 1 && (entry.revents & POLLIN) != 0) {
      uint8_t buffer[64];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  termios SlaveTermios() {
    termios tio{};
    // Terminal attributes asked of the master are the slave's.
    EXPECT_EQ(tcgetattr(master, &tio), 0);
    return tio;
  }

  int master = -1;
  std::string slavePath;
  testing::RegistryScope registry;
  ComPort com;
};

struct TermiosCase {
  const char* text;
  speed_t speed;
  bool twoStop;
};

class PtyModeTest : public PtyTest, public ::testing::WithParamInterface<TermiosCase> {};

// A pty keeps only eight-bit characters without parity; within that, the
// rate and the stop bits are its to keep.
TEST_P(PtyModeTest, OpenPutsTheLineIntoRawModeWithTheRequestedFrame) {
  const TermiosCase& c = GetParam();
  ASSERT_EQ(com.PortOpen(c.text), 1)
      << com.PortLastError().op << " " << com.PortLastError().osError;
  termios tio = SlaveTermios();
  EXPECT_EQ(cfgetospeed(&tio), c.speed);
  EXPECT_EQ(cfgetispeed(&tio), c.speed);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CMSPAR), 0u);
  EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStop);
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP | INPCK), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, PtyModeTest,
                         ::testing::Values(TermiosCase{"COM1:9600,N,8,1", B9600, false},
                                           TermiosCase{"COM1:115200,n,8,2", B115200, true},
                                           TermiosCase{"COM1:300,N,8,1.5", B300, true},
                                           TermiosCase{"COM1:4000000,N,8,1", B4000000, false}));

// The pty quietly turns these into 8N; only reading the settings back
// notices, and an open that did not get its frame must say so.
TEST_F(PtyTest, FrameTheDriverAltersFailsTheOpen) {
  for (const char* text : {"COM1:9600,E,8,1", "COM1:9600,O,8,1", "COM1:9600,M,8,1",
                           "COM1:9600,S,8,1", "COM1:9600,N,7,1", "COM1:9600,N,5,1.5"}) {
    EXPECT_EQ(com.PortOpen(text), 0) << text;
    EXPECT_STREQ(com.PortLastError().op, "tcsetattr") << text;
    EXPECT_EQ(com.PortLastError().osError, EINVAL) << text;
  }
}

TEST_F(PtyTest, SettingsReadBackAsTheyWereSet) {
  platform::Status status;
  auto port = platform::OpenSystemDevice(slavePath, &status);
  ASSERT_NE(port, nullptr) << status.op;
  for (const char* text : {"9600,N,8,1", "19200,N,8,2", "50,N,8,1", "230400,N,8,2"}) {
    platform::LineSettings wanted;
    ASSERT_TRUE(ParseModeText(text, &wanted));
    ASSERT_TRUE(port->SetSettings(wanted).ok) << text;
    platform::LineSettings actual;
    actual.baud = 1;
    actual.dataBits = 5;
    actual.parity = platform::Parity::Mark;
    ASSERT_TRUE(port->GetSettings(&actual).ok) << text;
    EXPECT_EQ(actual.baud, wanted.baud) << text;
    EXPECT_EQ(actual.parity, wanted.parity) << text;
    EXPECT_EQ(actual.dataBits, wanted.dataBits) << text;
    EXPECT_EQ(actual.stopBits, wanted.stopBits) << text;
  }
}

TEST_F(PtyTest, UnparseableTextKeepsTheDeviceSettings) {
  ASSERT_EQ(com.PortOpen("COM1:19200,N,8,2"), 1);
  ASSERT_EQ(com.PortOpen("COM1:fast"), 1);
  termios tio = SlaveTermios();
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
}

TEST_F(PtyTest, RateTheDeviceCannotDoFailsTheOpenAndChangesNothing) {
  ASSERT_EQ(com.PortOpen("COM1:19200,N,8,2"), 1);
  EXPECT_EQ(com.PortOpen("COM1:12345,N,8,1"), 0);
  EXPECT_STREQ(com.PortLastError().op, "cfsetospeed");
  EXPECT_EQ(com.PortLastError().osError, EINVAL);
  termios tio = SlaveTermios();
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
}

TEST_F(PtyTest, ReadWithNothingWaitsTheTotalTimeout) {
  OpenCom1();  // opening sets 300 ms
  struct Case {
    int timeoutMs;
    int tries;
    double atLeastMs;
    double atMostMs;
  };
  // No read may end before its time-out; a busy machine may wake any one of
  // them late, but a read that ignores its time-out is late every time, so
  // the bound holds for the quickest of a few tries.
  for (const Case& c : {Case{-1, 3, 295, 400}, Case{2, 5, 2, 20}, Case{0, 5, 0, 15}}) {
    if (c.timeoutMs >= 0) com.PortSetTimeouts(c.timeoutMs);
    double quickest = 1e9;
    for (int i = 0; i < c.tries; ++i) {
      auto start = Clock::now();
      EXPECT_EQ(com.PortReadByte(), -1);
      const double waited = MsSince(start);
      std::printf("read time-out %d ms: waited %.2f ms\n", c.timeoutMs < 0 ? 300 : c.timeoutMs,
                  waited);
      EXPECT_GE(waited, c.atLeastMs) << c.timeoutMs;
      quickest = std::min(quickest, waited);
    }
    EXPECT_LE(quickest, c.atMostMs) << c.timeoutMs;
  }
}

TEST_F(PtyTest, ByteArrivingDuringTheWaitEndsIt) {
  OpenCom1();
  auto start = Clock::now();
  std::thread farEnd([this] {
    usleep(30000);
    uint8_t byte = 0xA5;
    (void)!write(master, &byte, 1);
  });
  int got = com.PortReadByte();
  double waited = MsSince(start);
  farEnd.join();
  EXPECT_EQ(got, 0xA5);
  EXPECT_LT(waited, 250);
}

TEST_F(PtyTest, BytesFromTheFarEndAreCountedAndRead) {
  OpenCom1();
  SendFromFarEnd({0x00, 0x55, 0xFF, 0x0D, 0x11});
  ASSERT_TRUE(WaitUntilWaiting(5));
  com.PortSetTimeouts(2);
  // Raw mode: no CR translation and no XON/XOFF eaten.
  for (int expected : {0x00, 0x55, 0xFF, 0x0D, 0x11}) EXPECT_EQ(com.PortReadByte(), expected);
  EXPECT_EQ(com.PortReadByte(), -1);
  EXPECT_EQ(com.PortBytesWaiting(), 0u);
}

TEST_F(PtyTest, WaitingBytesAreTakenInBlocksWithoutWaiting) {
  OpenCom1();
  std::vector<uint8_t> sent(300);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7);
  SendFromFarEnd(sent);
  ASSERT_TRUE(WaitUntilWaiting(300));
  uint8_t buffer[256];
  const auto start = Clock::now();
  ASSERT_EQ(com.PortReadBytes(buffer, sizeof buffer), 256u);
  ASSERT_EQ(com.PortReadBytes(buffer + 0, 100), 44u);
  EXPECT_EQ(buffer[43], sent[299]);
  EXPECT_EQ(com.PortReadBytes(buffer, sizeof buffer), 0u);  // empty: returns at once
  EXPECT_LT(MsSince(start), 100.0);
}

TEST_F(PtyTest, PurgeDropsWaitingInput) {
  OpenCom1();
  SendFromFarEnd({1, 2, 3, 4, 5});
  ASSERT_TRUE(WaitUntilWaiting(5));
  com.PortPurge();
  EXPECT_EQ(com.PortBytesWaiting(), 0u);
  com.PortSetTimeouts(2);
  EXPECT_EQ(com.PortReadByte(), -1);
  EXPECT_STREQ(com.PortLastError().op, "");
}

TEST_F(PtyTest, WrittenBytesArriveAsTheirLowByte) {
  OpenCom1();
  com.PortWriteByte(300);
  com.PortWriteByte(0x0A);
  com.PortWriteByte(-1);
  EXPECT_EQ(ReceiveAtFarEnd(200), (std::vector<uint8_t>{44, 0x0A, 0xFF}));
}

// With nobody reading at the far end the pty fills up; a write must then
// give up after its time-out instead of blocking. Writes that wait a while
// for room and then go out are no time-out, so only the one that did not go
// out is measured.
TEST_F(PtyTest, WriteToAFullLineGivesUpAfterItsTimeout) {
  platform::Status status;
  auto port = platform::OpenSystemDevice(slavePath, &status);
  ASSERT_NE(port, nullptr) << status.op;
  ASSERT_TRUE(port->SetSettings(platform::LineSettings{}).ok);
  platform::Timeouts timeouts;
  timeouts.writeTotalMultiplierMs = 10;  // what com.PortSetTimeouts(2) asks for
  timeouts.writeTotalConstantMs = 2;
  ASSERT_TRUE(port->SetTimeouts(timeouts).ok);

  const auto filling = Clock::now();
  bool written = true;
  double lastMs = 0;
  for (int i = 0; written && MsSince(filling) < 10000; ++i) {
    const auto start = Clock::now();
    ASSERT_TRUE(port->WriteByte(static_cast<uint8_t>(i), &written).ok);
    lastMs = MsSince(start);
  }
  ASSERT_FALSE(written) << "the line never filled";
  std::printf("write time-out 2 + 10 ms: waited %.2f ms\n", lastMs);
  EXPECT_GE(lastMs, 12.0) << "the write gave up before its time-out";
  EXPECT_LE(lastMs, 100.0);
}

// Closing must not drop DTR and RTS: with HUPCL they would fall and hold the
// target in reset after the port is let go.
TEST_F(PtyTest, OpenClearsHangupOnClose) {
  termios tio = SlaveTermios();
  tio.c_cflag |= HUPCL;
  ASSERT_EQ(tcsetattr(master, TCSANOW, &tio), 0);
  ASSERT_NE(SlaveTermios().c_cflag & HUPCL, 0u);
  for (const char* text : {"COM1:9600,N,8,1", "COM1:fast"}) {
    ASSERT_EQ(com.PortOpen(text), 1) << text;
    EXPECT_EQ(SlaveTermios().c_cflag & HUPCL, 0u) << text;
  }
}

// Root is not kept out by TIOCEXCL, so the flag itself is asked of a second
// descriptor; anyone else is refused that descriptor, which shows it as well.
TEST_F(PtyTest, OpenPutsTheTtyIntoExclusiveMode) {
  OpenCom1();
  const int second = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (second < 0) {
    EXPECT_EQ(errno, EBUSY);
    return;
  }
  int exclusive = 0;
  EXPECT_EQ(ioctl(second, TIOCGEXCL, &exclusive), 0) << errno;
  close(second);
  EXPECT_NE(exclusive, 0);
}

struct BlockCase {
  std::vector<size_t> bursts;  // sent one after the other, each waited for
  size_t asked;
  size_t expected;
};

void PrintTo(const BlockCase& c, std::ostream* out) {
  *out << "bursts";
  for (size_t burst : c.bursts) *out << " " << burst;
  *out << ", asked " << c.asked;
}

class PtyBlockTest : public PtyTest, public ::testing::WithParamInterface<BlockCase> {};

// The tty hands over at most its line buffer per read, so the larger blocks
// only come together over several reads in one call.
constexpr size_t kLineBuffer = 4095;

TEST_P(PtyBlockTest, ReadTakesEveryWaitingByteInOrder) {
  const BlockCase& c = GetParam();
  OpenCom1();
  std::vector<uint8_t> sent;
  for (size_t burst : c.bursts) {
    std::vector<uint8_t> bytes(burst);
    for (size_t i = 0; i < burst; ++i) bytes[i] = static_cast<uint8_t>((sent.size() + i) * 7 / 3);
    SendFromFarEnd(bytes);
    sent.insert(sent.end(), bytes.begin(), bytes.end());
    const auto start = Clock::now();
    while (com.PortBytesWaiting() < std::min<size_t>(sent.size(), kLineBuffer) &&
           MsSince(start) < 2000)
      usleep(1000);
  }
  std::vector<uint8_t> buffer(c.asked + 16, 0xEE);
  ASSERT_EQ(com.PortReadBytes(buffer.data(), c.asked), c.expected);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.expected, sent.begin()));
  EXPECT_EQ(buffer[c.expected], 0xEE) << "wrote past what it reported";
  // What was left is still there, and then nothing is.
  const size_t rest = sent.size() - c.expected;
  std::vector<uint8_t> tail(rest + 1);
  EXPECT_EQ(com.PortReadBytes(tail.data(), tail.size()), rest);
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + rest, sent.begin() + c.expected));
}

INSTANTIATE_TEST_SUITE_P(Blocks, PtyBlockTest,
                         ::testing::Values(BlockCase{{10}, 64, 10}, BlockCase{{1}, 1, 1},
                                           BlockCase{{6000}, 8192, 6000},
                                           BlockCase{{3000, 3000}, 8192, 6000},
                                           BlockCase{{5, 7}, 12, 12},
                                           BlockCase{{9000}, 5000, 5000}));

// The simulator is installed on its virtual clock, as the window always has
// it; COM1 is a real device (the pty), COM2 the simulated adapter.
class PtyBesideSimTest : public PtyTest {
 protected:
  void SetUp() override {
    PtyTest::SetUp();
    sim::Options options;
    options.virtualClock = true;
    sim::Install(options);
    registry.MapDevice(2, "sim");
  }
  void TearDown() override {
    com.PortClose();
    sim::Uninstall();
    PtyTest::TearDown();
  }
};

// The simulator's clock paces its own port only: a real device, or no port
// at all, keeps real time, so its line holds are real holds.
TEST_F(PtyBesideSimTest, OnlyTheSimulatedPortRunsOnVirtualTime) {
  struct Step {
    const char* open;  // nullptr: close
    bool virtualTime;
  };
  const Step steps[] = {{"COM1:9600,N,8,1", false}, {"COM2:9600,N,8,1", true},
                        {"COM1:9600,N,8,1", false}, {nullptr, false},
                        {"COM2:9600,N,8,1", true},  {nullptr, false}};
  com.ClockStart();
  double lastMs = com.ClockMs();
  for (const Step& step : steps) {
    const std::string what = step.open != nullptr ? step.open : "no port";
    if (step.open != nullptr) {
      ASSERT_EQ(com.PortOpen(step.open), 1) << what;
    } else {
      com.PortClose();
    }
    EXPECT_GE(com.ClockMs(), lastMs) << what << ": time went backwards";
    const double msBefore = com.ClockMs();
    const int64_t simBefore = sim::NowNs();
    const auto start = Clock::now();
    // Virtual time is asked for far more than could pass for real meanwhile.
    const double ms = step.virtualTime ? 3000 : 20;
    com.ClockDelay(ms);
    com.ClockSleep(static_cast<uint32_t>(ms));
    const double realMs = MsSince(start);
    const double simMs = static_cast<double>(sim::NowNs() - simBefore) / 1e6;
    EXPECT_GE(com.ClockMs() - msBefore, 2 * ms - 1e-6) << what;  // rounding of the carried time
    if (step.virtualTime) {
      EXPECT_GE(simMs, 2 * ms) << what;
      EXPECT_LT(realMs, 1000) << what;
    } else {
      EXPECT_GE(realMs, 2 * ms) << what;
      EXPECT_EQ(simMs, 0) << what;
    }
    lastMs = com.ClockMs();
  }
}

// A pty has no modem lines: the line procedures do nothing, CTS reads 0 and
// the refused ioctl is named.
TEST_F(PtyTest, LineProceduresOnALineWithoutModemControl) {
  OpenCom1();
  com.LineDtr(true);
  EXPECT_STREQ(com.PortLastError().op, "TIOCMBIS");
  EXPECT_NE(com.PortLastError().osError, 0);
  com.LineRts(false);
  EXPECT_STREQ(com.PortLastError().op, "TIOCMBIC");
  EXPECT_EQ(com.LineCts(), 0);
  EXPECT_STREQ(com.PortLastError().op, "TIOCMGET");
  com.LineTxd(true);
  com.LineTxd(false);
  EXPECT_TRUE(ReceiveAtFarEnd(50).empty());
  // The byte path is unaffected.
  com.PortWriteByte(0x42);
  EXPECT_EQ(ReceiveAtFarEnd(200), std::vector<uint8_t>{0x42});
}

// A pty keeps no receive-error counters (TIOCGICOUNT is refused), which is
// "not reported", not a failure.
TEST_F(PtyTest, ReceiveErrorsOfAPseudoTerminalAreNotReported) {
  OpenCom1();
  SendFromFarEnd({1, 2, 3});
  ASSERT_TRUE(WaitUntilWaiting(3));
  const platform::ReceiveErrorCounts errors = com.PortReceiveErrors();
  EXPECT_FALSE(errors.reported);
  EXPECT_EQ(errors.Total(), 0u);
  EXPECT_STREQ(com.PortLastError().op, "");
}

TEST_F(PtyTest, DeviceIsHeldExclusivelyUntilClosed) {
  OpenCom1();
  platform::Status status;
  EXPECT_EQ(platform::OpenSystemDevice(slavePath, &status), nullptr);
  EXPECT_FALSE(status.ok);
  // Without privileges the tty refuses the open; with them only the lock does.
  EXPECT_TRUE(std::string(status.op) == "open" || std::string(status.op) == "flock") << status.op;

  com.PortClose();
  auto again = platform::OpenSystemDevice(slavePath, &status);
  EXPECT_NE(again, nullptr) << status.op << " " << status.osError;
}

TEST_F(PtyTest, PathsThatAreNoTerminalDoNotOpen) {
  char file[] = "/tmp/korvane-not-a-tty-XXXXXX";
  int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);

  platform::Status status;
  EXPECT_EQ(platform::OpenSystemDevice(file, &status), nullptr);
  EXPECT_STREQ(status.op, "isatty");
  EXPECT_EQ(status.osError, ENOTTY);

  registry.MapDevice(1, file);
  EXPECT_EQ(com.PortOpen("COM1:9600,N,8,1"), 0);
  EXPECT_FALSE(com.PortIsOpen());
  EXPECT_EQ(com.PortReadByte(), -1);
  unlink(file);

  registry.MapDevice(1, std::string(file) + "-missing");
  EXPECT_EQ(com.PortOpen("COM1:9600,N,8,1"), 0);
  EXPECT_STREQ(com.PortLastError().op, "open");
  EXPECT_EQ(com.PortLastError().osError, ENOENT);
}

}  // namespace
}  // namespace korvane
