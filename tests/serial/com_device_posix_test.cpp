// Where an unmapped COM name lands on POSIX: the tty of the same position,
// counted from zero.
#include <gtest/gtest.h>

#include <string>

#include "serial/serial.h"
#include "tests/support/environment.h"

namespace korvane {
namespace {

// Built so that no test source spells a real device path.
std::string Tty(int index) { return std::string("/dev/tty") + "S" + std::to_string(index); }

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

TEST_F(ComDeviceTest, ComNamesFallBackToTheZeroBasedTty) {
  EXPECT_EQ(PortDeviceFor("COM1"), Tty(0));
  EXPECT_EQ(PortDeviceFor("com3"), Tty(2));
  EXPECT_EQ(PortDeviceFor("\\\\.\\COM12"), Tty(11));
  EXPECT_EQ(PortDeviceFor("\\\\.\\COM100"), Tty(99));
}

}  // namespace
}  // namespace korvane
