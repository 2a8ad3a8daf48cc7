// SPDX-License-Identifier: GPL-3.0-or-later
// --help on Windows speaks of the system's COM ports, %VARIABLES% and
// folders, never of /dev or ~, and the state file it gives as the default
// is the one the chip goes to, for the ATmega8 and for another part.
#include <gtest/gtest.h>

#include "cli/help.h"
#include "sim/chip_file.h"
#include "sim/sim.h"
#include "tests/support/environment.h"

namespace korvane::cli {
namespace {

TEST(Help, namesWindowsPortsAndTheDefaultStateFileUsed) {
  const std::string help = HelpText();
  for (const char* elsewhere : {"/dev/", "~/", "$KORVANE", "ttyS", "Gerätepfad"})
    EXPECT_EQ(help.find(elsewhere), std::string::npos) << elsewhere << " in\n" << help;
  EXPECT_NE(help.find("COM<n> ist die COM-Schnittstelle \\\\.\\COM<n> des Systems, außer\n"
                      "%KORVANE_COM<n>% nennt ein anderes Gerät (oder sim, oder ftdi...)."),
            std::string::npos)
      << help;
  // FT232R cables go through FTDI's own library there.
  EXPECT_NE(help.find("ftd2xx.dll"), std::string::npos) << help;
  EXPECT_NE(help.find("%KORVANE_SIM_PART%"), std::string::npos) << help;

  const testing::ScopedVariable state("KORVANE_SIM_STATE", std::nullopt);
  const testing::ScopedVariable local("LOCALAPPDATA", "C:\\Users\\Anna\\AppData\\Local");
  EXPECT_NE(help.find("%KORVANE_SIM_STATE%, sonst\n                     "
                      "%LOCALAPPDATA%\\Korvane\\sim-atmega8.bin"),
            std::string::npos)
      << help;
  EXPECT_EQ(sim::DefaultChipFile(), "C:\\Users\\Anna\\AppData\\Local\\Korvane\\sim-atmega8.bin");
  sim::Options options;
  options.part = &kAtmega328P;
  sim::Install(options);
  EXPECT_EQ(sim::DefaultChipFile(), "C:\\Users\\Anna\\AppData\\Local\\Korvane\\sim-atmega328p.bin");
  sim::Uninstall();
  EXPECT_NE(help.find("etwa sim-atmega328p.bin"), std::string::npos) << help;
}

}  // namespace
}  // namespace korvane::cli
