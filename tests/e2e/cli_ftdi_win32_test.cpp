// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli on Windows, where FT232R cables are not supported yet: an
// ftdi name is refused with words that say so, not as a missing cable.
#include <gtest/gtest.h>

#include "tests/e2e/cli_fixture.h"

namespace korvane {
namespace {

using CliFtdiOnWindows = CliFixture;

TEST_F(CliFtdiOnWindows, anFtdiPortSaysItIsNotSupportedYet) {
  for (const char* port : {"ftdi", "ftdi:KV000001,ttl", "COM4"}) {
    SCOPED_TRACE(port);
    const testing::CliRun run = Run({"signature", "--port", port}, {{"KORVANE_COM4", "ftdi:1:7"}});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("FTDI-Kabel werden unter Windows noch nicht unterstützt"),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
}  // namespace korvane
