// Port names: where the text text splits, and which device a name lands on.
#include "serial/device_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "serial/serial.h"
#include "tests/support/environment.h"
#include "tests/support/serial_fakes.h"

namespace korvane {
namespace {

using testing::SetEnvironment;
using testing::UnsetEnvironment;

// Where COM<n> lands when nothing overrides it; what that is on each OS is
// checked in com_device_*_test.cpp.
std::string DefaultDevice(const std::string& name, int n) { return SystemComDevice(name, n); }

const std::string kNs = "\\\\.\\";  // the device-namespace prefix

struct SplitCase {
  std::string text;
  bool ok;
  std::string name;
  std::string settings;
};

class SplitPortTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPortTextTest, SplitsAtTheColonAfterTheName) {
  const SplitCase& c = GetParam();
  std::string name = "stale";
  std::string settings = "stale";
  EXPECT_EQ(SplitPortText(c.text, &name, &settings), c.ok);
  EXPECT_EQ(name, c.name);
  EXPECT_EQ(settings, c.settings);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitPortTextTest,
    ::testing::Values(SplitCase{"COM1:9600,N,8,1", true, "COM1", "9600,N,8,1"},
                      SplitCase{"COM10:9600,N,8,1", true, kNs + "COM10", "9600,N,8,1"},
                      SplitCase{"COM100:2400,E,7,2", true, kNs + "COM100", "2400,E,7,2"},
                      SplitCase{"COM1:", true, "COM1", ""},
                      // With colons at several places the longest name wins.
                      SplitCase{"COM1::x", true, kNs + "COM1:", "x"},
                      SplitCase{"COM1", false, "", ""}, SplitCase{"COM:9600,N,8,1", false, "", ""},
                      SplitCase{"COM1000:9600,N,8,1", false, "", ""},
                      SplitCase{"", false, "", ""}));

class DeviceForTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SerialResetForTest();
    UnsetEnvironment("KORVANE_COM3");
    UnsetEnvironment("KORVANE_COM12");
  }
  void TearDown() override {
    UnsetEnvironment("KORVANE_COM3");
    UnsetEnvironment("KORVANE_COM12");
    SerialResetForTest();
  }
};

struct ComNameCase {
  std::string name;
  int number;  // 0: not a COM name
};

void PrintTo(const ComNameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class ComNameTest : public DeviceForTest, public ::testing::WithParamInterface<ComNameCase> {};

// Exactly the names with a number reach the COM mapping; every other name is
// a device or backend of its own.
TEST_P(ComNameTest, NumberAndDeviceAgree) {
  const ComNameCase& c = GetParam();
  EXPECT_EQ(PortComNumber(c.name), c.number);
  // Every number a name in the table could be misread as has a device.
  for (int n : {1, 9, 12, 42, 100, 256, 257, 1000})
    PortMapDevice(n, "/tmp/mapped" + std::to_string(n));
  EXPECT_EQ(PortDeviceFor(c.name),
            c.number == 0 ? c.name : "/tmp/mapped" + std::to_string(c.number));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ComNameTest,
    ::testing::Values(ComNameCase{"COM1", 1}, ComNameCase{"com1", 1}, ComNameCase{"cOm12", 12},
                      ComNameCase{"COM9", 9}, ComNameCase{"COM100", 100},
                      ComNameCase{"COM256", 256}, ComNameCase{kNs + "COM1", 1},
                      ComNameCase{kNs + "com256", 256}, ComNameCase{kNs + "COM42", 42},
                      ComNameCase{"COM257", 0}, ComNameCase{"COM1000", 0},
                      ComNameCase{"COM4294967297", 0}, ComNameCase{kNs + "COM257", 0},
                      ComNameCase{"COM0", 0}, ComNameCase{"COM01", 0}, ComNameCase{kNs + "COM0", 0},
                      ComNameCase{"COM", 0}, ComNameCase{"COMx", 0}, ComNameCase{"COM1a", 0},
                      ComNameCase{"COM 1", 0}, ComNameCase{" COM1", 0}, ComNameCase{"COM1 ", 0},
                      ComNameCase{"COM-1", 0}, ComNameCase{"COM+1", 0}, ComNameCase{kNs + "COM", 0},
                      ComNameCase{"\\\\?\\COM1", 0}, ComNameCase{"LPT1", 0}, ComNameCase{"sim", 0},
                      ComNameCase{"/dev/pts/7", 0}, ComNameCase{"", 0}));

TEST_F(DeviceForTest, OtherNamesPassThroughUnchanged) {
  for (const std::string& name : {std::string("sim"), std::string("COM0"), std::string("COM"),
                                  std::string("COMX"), std::string("COM1a"), std::string("COM01"),
                                  std::string("/dev/pts/7"), kNs + "COMX", std::string("")}) {
    EXPECT_EQ(PortDeviceFor(name), name) << name;
  }
}

TEST_F(DeviceForTest, OverrideBeatsEnvironmentWhichBeatsDefault) {
  SetEnvironment("KORVANE_COM3", "/tmp/from-env");
  EXPECT_EQ(PortDeviceFor("COM3"), "/tmp/from-env");
  EXPECT_EQ(PortDeviceFor(kNs + "COM3"), "/tmp/from-env");

  PortMapDevice(3, "/tmp/mapped");
  EXPECT_EQ(PortDeviceFor("COM3"), "/tmp/mapped");
  EXPECT_EQ(PortDeviceFor("COM4"), DefaultDevice("COM4", 4)) << "an override belongs to one number";

  PortMapDevice(3, "");
  EXPECT_EQ(PortDeviceFor("COM3"), "/tmp/from-env");

  SetEnvironment("KORVANE_COM3", "");
  EXPECT_EQ(PortDeviceFor("COM3"), DefaultDevice("COM3", 3)) << "an empty variable counts as unset";
}

TEST_F(DeviceForTest, ResetForgetsOverrides) {
  PortMapDevice(12, "/tmp/mapped");
  SerialResetForTest();
  EXPECT_EQ(PortDeviceFor(kNs + "COM12"), DefaultDevice(kNs + "COM12", 12));
}

// PortOpen must reach the backend through the same split and resolution.
TEST_F(DeviceForTest, OpenResolvesTheNamedPortToItsBackend) {
  auto line = std::make_shared<fakes::FakeLine>();
  PortRegisterBackend("fake", fakes::FakeBackend(line));
  PortRegisterBackend(kNs + "ABCDE", fakes::FakeBackend(line));
  PortMapDevice(12, "fake");
  SetEnvironment("KORVANE_COM3", "fake");

  struct Case {
    std::string text;
    std::string device;
  };
  for (const Case& c : {Case{"COM12:9600,N,8,1", "fake"}, Case{"COM3:9600,N,8,1", "fake"},
                        Case{"ABCDE:9600,N,8,1", kNs + "ABCDE"}}) {
    EXPECT_EQ(PortOpen(c.text), 1) << c.text;
    EXPECT_EQ(PortDevice(), c.device) << c.text;
    EXPECT_EQ(line->alive, 1) << c.text;
  }
  PortClose();
  EXPECT_EQ(line->alive, 0);
}

TEST_F(DeviceForTest, TextWithoutNameColonOpensNothing) {
  auto line = std::make_shared<fakes::FakeLine>();
  PortRegisterBackend("fake", fakes::FakeBackend(line));
  PortMapDevice(1, "fake");
  EXPECT_EQ(PortOpen("COM1"), 0);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(PortDevice(), "");
  EXPECT_EQ(line->alive, 0);
  EXPECT_FALSE(PortLastError().ok);
}

}  // namespace
}  // namespace korvane
