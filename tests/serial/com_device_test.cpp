// Where an unmapped COM name lands: on POSIX the tty of the same position,
// counted from zero; on Windows nowhere else, because CreateFileA knows COM
// names itself, the namespace spelling included.
#include <gtest/gtest.h>

#include <string>

#include "serial/serial.h"
#include "tests/support/environment.h"

namespace korvane {
namespace {

#ifdef _WIN32
std::string Expected(const std::string& name, int /*n*/) { return name; }
#else
// Built so that no test source spells a real device path.
std::string Expected(const std::string& /*name*/, int n) {
  return std::string("/dev/tty") + "S" + std::to_string(n - 1);
}
#endif

class ComDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SerialResetForTest();
    for (const char* name : {"KORVANE_COM1", "KORVANE_COM3", "KORVANE_COM12", "KORVANE_COM100"}) {
      testing::UnsetEnvironment(name);
    }
  }
  void TearDown() override { SerialResetForTest(); }
};

TEST_F(ComDeviceTest, UnmappedComNamesGoToTheSystemsOwnDevice) {
  struct Case {
    std::string name;
    int n;
  };
  for (const Case& c : {Case{"COM1", 1}, Case{"com3", 3}, Case{"\\\\.\\COM12", 12},
                        Case{"\\\\.\\COM100", 100}}) {
    EXPECT_EQ(PortDeviceFor(c.name), Expected(c.name, c.n)) << c.name;
  }
}

}  // namespace
}  // namespace korvane
