// SPDX-License-Identifier: GPL-3.0-or-later
// System errors in our words: the German reason a user can act on, then the
// system's own text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "serial/com_port.h"
#include "serial/platform.h"
#include "serial/serial.h"
#include "tests/support/registry_scope.h"

namespace korvane {
namespace {

TEST(OsErrorText, givesTheReasonFirstAndTheSystemsTextAfterIt) {
  struct Case { int error; const char* reason; };
  for (const Case c : {Case{EAGAIN, "belegt, ein anderes Programm nutzt es"},
                       Case{EBUSY, "belegt, ein anderes Programm nutzt es"},
                       Case{EACCES, "keine Berechtigung"}, Case{EPERM, "keine Berechtigung"},
                       Case{ENOENT, "nicht vorhanden"}, Case{ENXIO, "nicht vorhanden"},
                       Case{ENOTTY, "keine serielle Schnittstelle"},
                       Case{EIO, "Fehler des Systems"}}) {
    EXPECT_EQ(OsErrorText(c.error), std::string(c.reason) + " (" + std::strerror(c.error) + ")");
  }
}

TEST(OsErrorText, aFileThatIsNoSerialPortIsNamedSo) {
  const std::string path = ::testing::TempDir() + "korvane-not-a-port";
  std::ofstream(path) << "x";
  testing::RegistryScope registry;
  ComPort port;
  registry.MapDevice(1, path);
  EXPECT_EQ(port.PortOpen("COM1:9600,N,8,1"), 0);
  EXPECT_EQ(port.PortOpenErrorText().rfind("keine serielle Schnittstelle (", 0), 0u)
      << port.PortOpenErrorText();
  // A text without a colon names no device at all.
  EXPECT_EQ(port.PortOpen("COM1"), 0);
  EXPECT_EQ(port.PortOpenErrorText(), "kein gültiger Portname");
}

TEST(OsErrorText, aPortRefusedForPermissionSaysHowToGetIt) {
  // Root is never refused, so the refusal comes from a backend standing in
  // for a device of the test's own.
  const std::string denied = ::testing::TempDir() + "korvane-denied-port";
  testing::RegistryScope registry;
  ComPort port;
  registry.Backend(denied, [](platform::Status* status) {
    *status = platform::Status::Fail("open", EACCES);
    return std::unique_ptr<platform::Port>();
  });
  registry.MapDevice(1, denied);
  EXPECT_EQ(port.PortOpen("COM1:9600,N,8,1"), 0);
  const std::string text = port.PortOpenErrorText();
  EXPECT_EQ(text.rfind(OsErrorText(EACCES) + "; ", 0), 0u) << text;
  for (const char* remedy : {"sudo usermod -aG dialout $USER", "60-korvane.rules"})
    EXPECT_NE(text.find(remedy), std::string::npos) << text;
  // Any other reason is told without it.
  registry.MapDevice(1, ::testing::TempDir() + "korvane-no-such-port");
  EXPECT_EQ(port.PortOpen("COM1:9600,N,8,1"), 0);
  EXPECT_EQ(port.PortOpenErrorText(), OsErrorText(ENOENT));
}

}  // namespace
}  // namespace korvane
