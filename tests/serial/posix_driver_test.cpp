// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX backend against what a real UART's driver does and a
// pseudo-terminal does not: modem lines and receive-error counters. This
// program answers those ioctls for its slave itself, notes the order of the
// calls, and hands everything else on to the C library. A program of its
// own, so that no other test runs with the stand-in.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <string>
#include <vector>

#include "serial/com_port.h"
#include "serial/serial.h"
#include "tests/support/registry_scope.h"

namespace {

// What the stand-in driver answers for the one device it speaks for.
struct Driver {
  dev_t device = 0;
  bool active = false;
  int refusal = 0;  // errno to refuse TIOCGICOUNT with; 0 answers
  serial_icounter_struct counters{};
  std::vector<std::string> calls;  // what reached the device, in order
};
Driver driver;

bool IsDriversDevice(int fd) {
  struct stat st{};
  return driver.active && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == driver.device;
}

}  // namespace

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

extern "C" int tcsetattr(int fd, int when, const termios* settings) noexcept {
  if (IsDriversDevice(fd)) driver.calls.push_back("tcsetattr");
  static const auto next = Next<int (*)(int, int, const termios*)>("tcsetattr");
  return next(fd, when, settings);
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  const bool lines = request == TIOCMBIS || request == TIOCMBIC;
  if (lines && IsDriversDevice(fd)) {
    driver.calls.push_back((request == TIOCMBIS ? "TIOCMBIS " : "TIOCMBIC ") +
                           std::to_string(*static_cast<int*>(argument)));
    return 0;
  }
  if (request == TIOCGICOUNT && IsDriversDevice(fd)) {
    if (driver.refusal != 0) {
      errno = driver.refusal;
      return -1;
    }
    *static_cast<serial_icounter_struct*>(argument) = driver.counters;
    return 0;
  }
  static const auto next = Next<int (*)(int, unsigned long, ...)>("ioctl");
  return next(fd, request, argument);
}

namespace korvane {
namespace {

class StandInDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0) << errno;
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    struct stat st{};
    ASSERT_EQ(stat(slave.c_str(), &st), 0);
    driver = Driver{};
    driver.device = st.st_rdev;
    driver.active = true;
    registry.MapDevice(1, slave);
  }
  void TearDown() override {
    port.PortClose();
    driver.active = false;
    if (master >= 0) close(master);
  }

  std::string Shown() {
    const platform::ReceiveErrorCounts c = port.PortReceiveErrors();
    return std::string(c.reported ? "" : "not reported ") + "overrun " + std::to_string(c.overrun) +
           ", framing " + std::to_string(c.framing) + ", parity " + std::to_string(c.parity);
  }

  int master = -1;
  testing::RegistryScope registry;
  ComPort port;
};

// DTR is MOSI and RTS is RESET: both go low before the open changes any
// setting (a fresh pseudo-terminal has HUPCL set, which the open clears).
TEST_F(StandInDriver, openDropsDtrAndRtsBeforeAnySetting) {
  ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1) << port.PortLastError().op;
  const std::vector<std::string>& calls = driver.calls;
  const std::string drop = "TIOCMBIC " + std::to_string(TIOCM_DTR | TIOCM_RTS);
  const auto dropped = std::find(calls.begin(), calls.end(), drop);
  const auto set = std::find(calls.begin(), calls.end(), "tcsetattr");
  ASSERT_NE(dropped, calls.end()) << ::testing::PrintToString(calls);
  ASSERT_NE(set, calls.end()) << ::testing::PrintToString(calls);
  EXPECT_LT(dropped - calls.begin(), set - calls.begin()) << ::testing::PrintToString(calls);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("TIOCMBIS", 0) == 0; }),
            0)
      << ::testing::PrintToString(calls);
}

TEST_F(StandInDriver, countFromTheOpenOnBothKindsOfOverrunTogether) {
  // What happened before the open is not this program's.
  driver.counters.frame = 5;
  driver.counters.overrun = 2;
  driver.counters.buf_overrun = 1;
  driver.counters.parity = 7;
  driver.counters.brk = 4;
  ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1) << port.PortLastError().op;
  EXPECT_EQ(Shown(), "overrun 0, framing 0, parity 0");

  driver.counters.frame += 2;
  driver.counters.overrun += 1;
  driver.counters.buf_overrun += 3;
  driver.counters.parity += 1;
  driver.counters.brk += 9;  // a break is no receive error
  EXPECT_EQ(Shown(), "overrun 4, framing 2, parity 1");
  EXPECT_EQ(Shown(), "overrun 4, framing 2, parity 1") << "counted twice";

  // A reopen starts from the driver's new values and keeps the total.
  ASSERT_EQ(port.PortOpen("COM1:19200,N,8,1"), 1);
  driver.counters.frame += 1;
  EXPECT_EQ(Shown(), "overrun 4, framing 3, parity 1");
  EXPECT_STREQ(port.PortLastError().op, "");
}

TEST_F(StandInDriver, countersThatWrapStillCountForward) {
  driver.counters.frame = 0x7FFFFFFF;
  ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  driver.counters.frame = static_cast<int>(0x80000002u);  // three more, past the sign
  EXPECT_EQ(Shown(), "overrun 0, framing 3, parity 0");
}

TEST_F(StandInDriver, aDriverThatRefusesAtTheOpenDoesNotReportAndOneThatFailsLaterIsNamed) {
  driver.refusal = EINVAL;
  ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  EXPECT_EQ(Shown(), "not reported overrun 0, framing 0, parity 0");
  EXPECT_STREQ(port.PortLastError().op, "");

  driver.refusal = 0;
  ASSERT_EQ(port.PortOpen("COM1:9600,N,8,1"), 1);
  driver.counters.parity += 2;
  EXPECT_EQ(Shown(), "overrun 0, framing 0, parity 2");
  driver.refusal = EIO;
  driver.counters.parity += 5;
  EXPECT_EQ(Shown(), "overrun 0, framing 0, parity 2");
  EXPECT_STREQ(port.PortLastError().op, "TIOCGICOUNT");
  EXPECT_EQ(port.PortLastError().osError, EIO);
}

}  // namespace
}  // namespace korvane
