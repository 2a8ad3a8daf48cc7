// Where an unmapped COM name lands on Windows: nowhere else, because
// CreateFileA knows COM names itself, the namespace spelling included.
#include <gtest/gtest.h>

#include <string>

#include "serial/serial.h"
#include "tests/support/environment.h"

namespace korvane {
namespace {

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

TEST_F(ComDeviceTest, ComNamesStayAsWritten) {
  for (const std::string name : {"COM1", "com3", "\\\\.\\COM12", "\\\\.\\COM100"}) {
    EXPECT_EQ(PortDeviceFor(name), name);
  }
}

}  // namespace
}  // namespace korvane
