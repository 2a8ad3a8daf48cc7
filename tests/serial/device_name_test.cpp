// SPDX-License-Identifier: GPL-3.0-or-later
// Port names: where the text splits, which device a name lands on, and why
// a name is no COM name.
#include "serial/device_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "i18n/language.h"
#include "serial/com_port.h"
#include "serial/serial.h"
#include "tests/support/environment.h"
#include "tests/support/registry_scope.h"
#include "tests/support/serial_fakes.h"

namespace korvane {
namespace {

using testing::SetEnvironment;
using testing::UnsetEnvironment;

const std::string kNs = "\\\\.\\";  // the device-namespace prefix

// The system's own device for COM<n>, written out per OS.
#ifdef _WIN32
// CreateFileA finds COM10 and above only in the device namespace.
std::string SystemDevice(int n) { return kNs + "COM" + std::to_string(n); }
#else
// Built so that no test source spells a real device path.
std::string SystemDevice(int n) { return std::string("/dev/tty") + "S" + std::to_string(n - 1); }
#endif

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
    for (const char* name : kVariables) UnsetEnvironment(name);
  }
  void TearDown() override {
    for (const char* name : kVariables) UnsetEnvironment(name);
  }
  static constexpr const char* kVariables[] = {"KORVANE_COM1", "KORVANE_COM3", "KORVANE_COM12",
                                               "KORVANE_COM100", "KORVANE_COM256"};

  testing::RegistryScope registry;
  ComPort port;
};

struct ComNameCase {
  std::string name;
  int number;          // 0: not a COM name
  std::string reason;  // why not; "" for a COM name
};

void PrintTo(const ComNameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class ComNameTest : public DeviceForTest, public ::testing::WithParamInterface<ComNameCase> {};

// Exactly the names with a number reach the COM mapping; every other name is
// a device or backend of its own, and the reason says what is wrong with it.
TEST_P(ComNameTest, NumberReasonAndDeviceAgree) {
  const ComNameCase& c = GetParam();
  EXPECT_EQ(PortComNumber(c.name), c.number);
  EXPECT_EQ(PortComNameError(c.name), c.reason);
  // Every number a name in the table could be misread as has a device.
  for (int n : {1, 9, 12, 42, 100, 256, 257, 1000})
    registry.MapDevice(n, "/tmp/mapped" + std::to_string(n));
  EXPECT_EQ(PortDeviceFor(c.name),
            c.number == 0 ? c.name : "/tmp/mapped" + std::to_string(c.number));
}

const std::string kRange = " liegt nicht zwischen 1 und 256";
const std::string kNoCom = "kein COM-Name";
const std::string kNoNumber = "nach COM fehlt die Nummer";

INSTANTIATE_TEST_SUITE_P(
    Names, ComNameTest,
    ::testing::Values(
        ComNameCase{"COM1", 1, ""}, ComNameCase{"com1", 1, ""}, ComNameCase{"cOm12", 12, ""},
        ComNameCase{"COM9", 9, ""}, ComNameCase{"COM100", 100, ""}, ComNameCase{"COM256", 256, ""},
        ComNameCase{kNs + "COM1", 1, ""}, ComNameCase{kNs + "com256", 256, ""},
        ComNameCase{kNs + "COM42", 42, ""}, ComNameCase{"COM257", 0, "Nummer 257" + kRange},
        ComNameCase{"COM1000", 0, "Nummer 1000" + kRange},
        ComNameCase{"COM4294967297", 0, "Nummer 4294967297" + kRange},
        ComNameCase{kNs + "COM257", 0, "Nummer 257" + kRange},
        ComNameCase{"COM0", 0, "Nummer 0" + kRange}, ComNameCase{"COM00", 0, "Nummer 0" + kRange},
        ComNameCase{kNs + "COM0", 0, "Nummer 0" + kRange},
        ComNameCase{"COM0257", 0, "Nummer 257" + kRange},
        ComNameCase{"COM01", 0, "Nummer ohne führende Null schreiben: COM1"},
        ComNameCase{"COM03", 0, "Nummer ohne führende Null schreiben: COM3"},
        ComNameCase{kNs + "COM010", 0, "Nummer ohne führende Null schreiben: COM10"},
        ComNameCase{"COM", 0, kNoNumber}, ComNameCase{kNs + "COM", 0, kNoNumber},
        ComNameCase{"COMx", 0, "\"x\" ist keine Nummer"},
        ComNameCase{"COM1a", 0, "\"1a\" ist keine Nummer"},
        ComNameCase{"COM 1", 0, "\" 1\" ist keine Nummer"},
        ComNameCase{"COM1 ", 0, "\"1 \" ist keine Nummer"},
        ComNameCase{"COM-1", 0, "\"-1\" ist keine Nummer"},
        ComNameCase{"COM+1", 0, "\"+1\" ist keine Nummer"}, ComNameCase{" COM1", 0, kNoCom},
        ComNameCase{"\\\\?\\COM1", 0, kNoCom}, ComNameCase{"LPT1", 0, kNoCom},
        ComNameCase{"sim", 0, kNoCom}, ComNameCase{"/dev/pts/7", 0, kNoCom},
        ComNameCase{"", 0, kNoCom}));

// The reasons with a number or the name's own text in them, in English.
TEST(ComNameEnglish, ReasonsComeOutWhole) {
  SetLanguage(Language::English);
  struct Case {
    const char* name;
    const char* reason;
  };
  std::string faults;
  for (const Case& c : {Case{"COM257", "number 257 is not between 1 and 256"},
                        Case{"COM03", "write the number without a leading zero: COM3"},
                        Case{"COM1a", "\"1a\" is not a number"},
                        Case{"COM", "the number after COM is missing"},
                        Case{"LPT1", "not a COM name"}}) {
    const std::string got = PortComNameError(c.name);
    if (got != c.reason) faults += std::string(c.name) + ": " + got + "\n";
  }
  SetLanguage(Language::German);
  EXPECT_EQ(faults, "");
}

// Unmapped, a COM name goes to the system's own device for its number,
// however it was spelt.
TEST_F(DeviceForTest, UnmappedComNamesGoToTheSystemsOwnDevice) {
  struct Case {
    std::string name;
    int n;
  };
  for (const Case& c : {Case{"COM1", 1}, Case{"com3", 3}, Case{"COM9", 9}, Case{"COM10", 10},
                        Case{kNs + "COM12", 12}, Case{kNs + "com100", 100}, Case{"COM256", 256}}) {
    EXPECT_EQ(PortDeviceFor(c.name), SystemDevice(c.n)) << c.name;
  }
}

// KORVANE_COM12=COM3 means the port the system calls COM3, whichever way the
// mapping is made; a mapping's own mapping is not followed.
TEST_F(DeviceForTest, MappingThatNamesAComPortLandsOnItsSystemDevice) {
  struct Case {
    std::string mapping;
    std::string device;
  };
  const Case cases[] = {
      {"COM3", SystemDevice(3)},       {"com3", SystemDevice(3)},
      {kNs + "COM3", SystemDevice(3)}, {"COM256", SystemDevice(256)},
      {"sim", "sim"},                  {"/tmp/mapped", "/tmp/mapped"},
      // Not COM names: passed on as written, for the open to refuse.
      {"COM0", "COM0"},                {"COM03", "COM03"},
  };
  SetEnvironment("KORVANE_COM3", "/tmp/not-followed");
  for (const Case& c : cases) {
    SetEnvironment("KORVANE_COM12", c.mapping);
    EXPECT_EQ(PortDeviceFor("COM12"), c.device) << "KORVANE_COM12=" << c.mapping;
    UnsetEnvironment("KORVANE_COM12");
    registry.MapDevice(12, c.mapping);
    EXPECT_EQ(PortDeviceFor(kNs + "COM12"), c.device) << "mapped to " << c.mapping;
    registry.MapDevice(12, "");
  }

  // Two ports mapped onto each other end after one step each.
  SetEnvironment("KORVANE_COM12", "COM3");
  SetEnvironment("KORVANE_COM3", "COM12");
  EXPECT_EQ(PortDeviceFor("COM12"), SystemDevice(3));
  EXPECT_EQ(PortDeviceFor("COM3"), SystemDevice(12));
  SetEnvironment("KORVANE_COM1", "COM1");
  EXPECT_EQ(PortDeviceFor("COM1"), SystemDevice(1));
}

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

  registry.MapDevice(3, "/tmp/mapped");
  EXPECT_EQ(PortDeviceFor("COM3"), "/tmp/mapped");
  EXPECT_EQ(PortDeviceFor("COM4"), SystemDevice(4)) << "an override belongs to one number";

  registry.MapDevice(3, "");
  EXPECT_EQ(PortDeviceFor("COM3"), "/tmp/from-env");

  SetEnvironment("KORVANE_COM3", "");
  EXPECT_EQ(PortDeviceFor("COM3"), SystemDevice(3)) << "an empty variable counts as unset";
}

// What a test maps, it maps for its own scope: the next test finds the
// system's device again.
TEST_F(DeviceForTest, ScopeEndForgetsItsOverrides) {
  {
    testing::RegistryScope scope;
    scope.MapDevice(12, "/tmp/mapped");
    ASSERT_EQ(PortDeviceFor(kNs + "COM12"), "/tmp/mapped");
  }
  EXPECT_EQ(PortDeviceFor(kNs + "COM12"), SystemDevice(12));
}

// PortOpen must reach the backend through the same split and resolution.
TEST_F(DeviceForTest, OpenResolvesTheNamedPortToItsBackend) {
  auto line = std::make_shared<fakes::FakeLine>();
  registry.Backend("fake", fakes::FakeBackend(line));
  registry.Backend(kNs + "ABCDE", fakes::FakeBackend(line));
  registry.MapDevice(12, "fake");
  SetEnvironment("KORVANE_COM3", "fake");

  struct Case {
    std::string text;
    std::string device;
  };
  for (const Case& c : {Case{"COM12:9600,N,8,1", "fake"}, Case{"COM3:9600,N,8,1", "fake"},
                        Case{"ABCDE:9600,N,8,1", kNs + "ABCDE"}}) {
    EXPECT_EQ(port.PortOpen(c.text), 1) << c.text;
    EXPECT_EQ(port.PortDevice(), c.device) << c.text;
    EXPECT_EQ(line->alive, 1) << c.text;
  }
  port.PortClose();
  EXPECT_EQ(line->alive, 0);
}

TEST_F(DeviceForTest, TextWithoutNameColonOpensNothing) {
  auto line = std::make_shared<fakes::FakeLine>();
  registry.Backend("fake", fakes::FakeBackend(line));
  registry.MapDevice(1, "fake");
  EXPECT_EQ(port.PortOpen("COM1"), 0);
  EXPECT_FALSE(port.PortIsOpen());
  EXPECT_EQ(port.PortDevice(), "");
  EXPECT_EQ(line->alive, 0);
  EXPECT_FALSE(port.PortLastError().ok);
}

}  // namespace
}  // namespace korvane
