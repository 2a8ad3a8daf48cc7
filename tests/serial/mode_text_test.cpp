// SPDX-License-Identifier: GPL-3.0-or-later
// The "baud,parity,data,stop" text that follows a port name.
#include <gtest/gtest.h>

#include <string>

#include "serial/serial.h"
#include "tests/support/serial_fakes.h"

namespace korvane {
namespace {

using fakes::Describe;

// Every field differs from what the valid cases produce, so a field that is
// left unparsed shows up.
platform::LineSettings Before() {
  platform::LineSettings s;
  s.baud = 1234;
  s.parity = platform::Parity::Odd;
  s.dataBits = 6;
  s.stopBits = platform::StopBits::OnePointFive;
  return s;
}

struct ModeCase {
  std::string text;
  std::string parsed;  // as Describe writes it
};

class ModeTextParses : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTextParses, SetsEveryField) {
  platform::LineSettings s = Before();
  ASSERT_TRUE(ParseModeText(GetParam().text, &s)) << GetParam().text;
  EXPECT_EQ(Describe(s), GetParam().parsed);
}

INSTANTIATE_TEST_SUITE_P(
    Valid, ModeTextParses,
    ::testing::Values(ModeCase{"9600,N,8,1", "9600,N,8,1"}, ModeCase{"19200,E,7,2", "19200,E,7,2"},
                      ModeCase{"2400,O,5,1.5", "2400,O,5,1.5"},
                      ModeCase{"115200,M,8,1", "115200,M,8,1"}, ModeCase{"300,S,6,2", "300,S,6,2"},
                      ModeCase{"110,n,7,1", "110,N,7,1"}, ModeCase{"110,o,8,1", "110,O,8,1"},
                      ModeCase{"110,e,8,1", "110,E,8,1"}, ModeCase{"110,m,8,1", "110,M,8,1"},
                      ModeCase{"110,s,8,1", "110,S,8,1"},
                      ModeCase{" 4800 , E ,8 , 1 ", "4800,E,8,1"},
                      // A rate no device offers is still well formed; refusing
                      // it is the device's business.
                      ModeCase{"12345,N,8,1", "12345,N,8,1"},
                      ModeCase{"4294967295,N,8,1", "4294967295,N,8,1"}));

class ModeTextRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(ModeTextRejects, LeavesSettingsAlone) {
  platform::LineSettings s = Before();
  EXPECT_FALSE(ParseModeText(GetParam(), &s)) << GetParam();
  EXPECT_EQ(Describe(s), Describe(Before())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Invalid, ModeTextRejects,
                         ::testing::Values("", "9600", "9600,N,8", "9600,N,8,1,", "9600,N,8,1,X",
                                           "0,N,8,1", "-9600,N,8,1", "96OO,N,8,1",
                                           "4294967296,N,8,1", "9600,X,8,1", "9600,,8,1",
                                           "9600,NO,8,1", "9600,N,4,1", "9600,N,9,1", "9600,N,88,1",
                                           "9600,N,8,0", "9600,N,8,3", "9600,N,8,1.0",
                                           "9600,N,8,1.", ",N,8,1",
                                           // Fields that are valid up to the last one must not be
                                           // applied half way.
                                           "19200,E,7,x"));

}  // namespace
}  // namespace korvane
