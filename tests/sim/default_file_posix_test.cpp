// SPDX-License-Identifier: GPL-3.0-or-later
// Where the simulated chip is kept when nobody names a file, on POSIX: the
// XDG state folder, else the one under HOME, and never the folder a
// program happened to start in.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "parts/parts.h"
#include "sim/chip_file.h"
#include "sim/sim.h"
#include "tests/sim/default_file_fixture.h"
#include "tests/sim/temp_folder.h"
#include "tests/support/environment.h"

namespace korvane::sim {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;

// Each row fixes all three variables and checks path and error together: a row that yields a path
// expects an empty error, one without a path the full message. KORVANE_SIM_STATE comes first and
// is returned as given, so the relative chip.bin passes although a relative HOME is refused.
TEST(DefaultChipFile, FollowsTheStateVariablesAndOnlyAbsoluteFolders) {
  struct Case {
    std::optional<std::string> file, xdg, home;
    std::string path;  // "" when there is none
    std::string error;
  };
  const Case cases[] = {
      {std::nullopt, "/var/lib/anna", "/home/anna", "/var/lib/anna/korvane/sim-atmega8.bin", ""},
      {std::nullopt, std::nullopt, "/home/anna", "/home/anna/.local/state/korvane/sim-atmega8.bin",
       ""},
      // XDG's rule: a relative or empty value is ignored.
      {std::nullopt, "state", "/home/anna", "/home/anna/.local/state/korvane/sim-atmega8.bin", ""},
      {std::nullopt, "", "/home/anna", "/home/anna/.local/state/korvane/sim-atmega8.bin", ""},
      {"chip.bin", "/var/lib/anna", "/home/anna", "chip.bin", ""},
      {std::nullopt, std::nullopt, std::nullopt, "",
       "kein Ordner für die Zustandsdatei: HOME ist nicht gesetzt (KORVANE_SIM_STATE kann eine "
       "Datei nennen)"},
      {std::nullopt, std::nullopt, "anna", "",
       "kein Ordner für die Zustandsdatei: HOME=anna ist kein absoluter Pfad (KORVANE_SIM_STATE "
       "kann eine Datei nennen)"},
  };
  for (const Case& c : cases) {
    const ScopedVariable file("KORVANE_SIM_STATE", c.file);
    const ScopedVariable xdg("XDG_STATE_HOME", c.xdg);
    const ScopedVariable home("HOME", c.home);
    // Fresh for each row, so a message from one row cannot carry into the next; rows with a path
    // also check that success leaves it empty.
    std::string error;
    EXPECT_EQ(DefaultChipFile(&error), c.path) << c.path << c.error;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

TEST(DefaultChipFile, IsNamedAfterTheInstalledPart) {
  const ScopedVariable xdg("XDG_STATE_HOME", "/var/lib/anna");
  // The helper joins folder and name by plain concatenation, so the closing slash is needed.
  ExpectDefaultFileNamedAfterTheInstalledPart("/var/lib/anna/korvane/");
}

TEST_F(DefaultChipFileShared, IsMadeWithItsFoldersWhenTheyAreMissing) {
  const ScopedVariable xdg("XDG_STATE_HOME", folder_.Path("home/anna/.local/state"));
  ASSERT_EQ(shared_.Begin("", "sim").Text(), "");
  ASSERT_EQ(shared_.End().Text(), "");
  EXPECT_TRUE(fs::is_regular_file(folder_.Path("home/anna/.local/state/korvane/sim-atmega8.bin")));
}

TEST_F(DefaultChipFileShared, WithoutAPlaceNothingLandsInTheWorkingFolder) {
  const ScopedVariable xdg("XDG_STATE_HOME", std::nullopt);
  // HOME has to go as well: with it set, the lookup would fall back to .local/state below it and
  // Begin would have a place.
  const ScopedVariable home("HOME", std::nullopt);
  // Changed before Begin, so that a file made through a relative path would land in this folder
  // and fail the last check. TearDown changes back before folder_ is destroyed.
  fs::current_path(folder_.path());
  EXPECT_EQ(shared_.Begin("", "sim").Text(),
            "kein Ordner für die Zustandsdatei: HOME ist nicht gesetzt (KORVANE_SIM_STATE kann "
            "eine Datei nennen)");
  EXPECT_TRUE(fs::is_empty(folder_.path()));
}

TEST_F(DefaultChipFileShared, KeepsEachPartsChipBesideTheOthers) {
  const ScopedVariable folder("XDG_STATE_HOME", folder_.Path("state"));
  // The helper uses this argument only to load the ATmega328P's file at the end; the chips
  // themselves are placed through XDG_STATE_HOME, so both must name the same folder.
  ExpectEachPartsChipBesideTheOthers(folder_.Path("state/korvane/"));
}

}  // namespace
}  // namespace korvane::sim
