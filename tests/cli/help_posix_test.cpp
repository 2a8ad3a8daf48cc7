// SPDX-License-Identifier: GPL-3.0-or-later
// --help on POSIX systems names their device paths, and the state file it
// gives as the default is the one the chip goes to, for the ATmega8 and for
// another simulated part.
#include <gtest/gtest.h>

#include "cli/help.h"
#include "sim/chip_file.h"
#include "sim/sim.h"
#include "tests/support/environment.h"

namespace korvane::cli {
namespace {

TEST(Help, namesThisSystemsDevicesAndTheDefaultStateFileUsed) {
  const std::string help = HelpText();
  // A path under /dev, as a user of this system writes a port.
  EXPECT_NE(help.find("ein Gerätepfad wie\n                     /dev/"), std::string::npos) << help;
  EXPECT_NE(help.find("COM<n> ist /dev/ttyS<n-1>, außer $KORVANE_COM<n>"), std::string::npos)
      << help;
  EXPECT_NE(help.find("$KORVANE_SIM_PART"), std::string::npos) << help;
  EXPECT_EQ(help.find("%"), std::string::npos) << help;

  const testing::ScopedVariable state("KORVANE_SIM_STATE", std::nullopt);
  const testing::ScopedVariable xdg("XDG_STATE_HOME", std::nullopt);
  const testing::ScopedVariable home("HOME", "/home/anna");
  EXPECT_NE(help.find("~/.local/state/korvane/sim-atmega8.bin"), std::string::npos) << help;
  EXPECT_EQ(sim::DefaultChipFile(), "/home/anna/.local/state/korvane/sim-atmega8.bin");
  // The example the help gives for another part is that part's file.
  sim::Options options;
  options.part = &kAtmega328P;
  sim::Install(options);
  EXPECT_EQ(sim::DefaultChipFile(), "/home/anna/.local/state/korvane/sim-atmega328p.bin");
  sim::Uninstall();
  EXPECT_NE(help.find("etwa sim-atmega328p.bin"), std::string::npos) << help;
}

}  // namespace
}  // namespace korvane::cli
