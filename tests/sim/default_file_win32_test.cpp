// SPDX-License-Identifier: GPL-3.0-or-later
// Where the simulated chip is kept when nobody names a file, on Windows:
// under %LOCALAPPDATA%\Korvane, made when missing, and never in the folder
// a program happened to start in.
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

// A folder counts as absolute here with a drive and a root, as in C:\Users, or as a network share.
// The row whose value ends in a backslash expects the same path as the one without, so the
// separator must not be doubled.
TEST(DefaultChipFile, IsUnderLocalAppDataWhenThatIsAnAbsoluteFolder) {
  constexpr const char* kNone = "";
  // The common end of the messages for relative values. Those rows wrap their first part in
  // std::string because a literal and a pointer cannot be added.
  constexpr const char* kRelative =
      " ist kein absoluter Pfad (KORVANE_SIM_STATE kann eine Datei nennen)";
  struct Case {
    std::optional<std::string> file, local;
    std::string path;  // "" when there is none
    std::string error;
  };
  // The last two rows each lack one half of an absolute path: \Users\Anna has a root but no drive,
  // and C:Users has a drive but no root, so it would mean a folder below the current one on C.
  const Case cases[] = {
      {std::nullopt, "C:\\Users\\Anna\\AppData\\Local",
       "C:\\Users\\Anna\\AppData\\Local\\Korvane\\sim-atmega8.bin", kNone},
      {std::nullopt, "C:\\Users\\Anna\\AppData\\Local\\",
       "C:\\Users\\Anna\\AppData\\Local\\Korvane\\sim-atmega8.bin", kNone},
      {std::nullopt, "\\\\server\\profile\\Anna",
       "\\\\server\\profile\\Anna\\Korvane\\sim-atmega8.bin", kNone},
      {"D:\\chip.bin", "C:\\Users\\Anna\\AppData\\Local", "D:\\chip.bin", kNone},
      {std::nullopt, std::nullopt, "",
       "kein Ordner für die Zustandsdatei: LOCALAPPDATA ist nicht gesetzt (KORVANE_SIM_STATE kann "
       "eine Datei nennen)"},
      // Each would depend on the current drive or folder.
      {std::nullopt, "AppData\\Local", "",
       std::string("kein Ordner für die Zustandsdatei: LOCALAPPDATA=AppData\\Local") + kRelative},
      {std::nullopt, "\\Users\\Anna", "",
       std::string("kein Ordner für die Zustandsdatei: LOCALAPPDATA=\\Users\\Anna") + kRelative},
      {std::nullopt, "C:Users", "",
       std::string("kein Ordner für die Zustandsdatei: LOCALAPPDATA=C:Users") + kRelative},
  };
  for (const Case& c : cases) {
    const ScopedVariable file("KORVANE_SIM_STATE", c.file);
    const ScopedVariable local("LOCALAPPDATA", c.local);
    std::string error;
    // The error is printed too because the path is empty in every failing row and would not tell
    // them apart.
    EXPECT_EQ(DefaultChipFile(&error), c.path) << c.path << c.error;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

TEST(DefaultChipFile, IsNamedAfterTheInstalledPart) {
  const ScopedVariable local("LOCALAPPDATA", "C:\\Users\\Anna\\AppData\\Local");
  ExpectDefaultFileNamedAfterTheInstalledPart("C:\\Users\\Anna\\AppData\\Local\\Korvane\\");
}

TEST_F(DefaultChipFileShared, IsMadeWithItsFoldersWhenTheyAreMissing) {
  const std::string local = folder_.Path("Anna") + "\\AppData\\Local";
  const ScopedVariable variable("LOCALAPPDATA", local);
  ASSERT_EQ(shared_.Begin("", "sim").Text(), "");
  // Checked between Begin and End, since the lock file belongs to the time the chip is in use; the
  // chip file itself is looked for only after End has succeeded.
  EXPECT_TRUE(fs::is_regular_file(local + "\\Korvane\\sim-atmega8.bin.lock"));
  ASSERT_EQ(shared_.End().Text(), "");
  EXPECT_TRUE(fs::is_regular_file(local + "\\Korvane\\sim-atmega8.bin"));
}

TEST_F(DefaultChipFileShared, WithoutLocalAppDataNothingLandsInTheWorkingFolder) {
  const ScopedVariable variable("LOCALAPPDATA", std::nullopt);
  // Any file or folder made relative to the working folder would now show up in folder_, which the
  // last check expects to be empty.
  fs::current_path(folder_.path());
  EXPECT_EQ(shared_.Begin("", "sim").Text(),
            "kein Ordner für die Zustandsdatei: LOCALAPPDATA ist nicht gesetzt (KORVANE_SIM_STATE "
            "kann eine Datei nennen)");
  EXPECT_TRUE(fs::is_empty(folder_.path()));
}

TEST_F(DefaultChipFileShared, KeepsEachPartsChipBesideTheOthers) {
  const ScopedVariable folder("LOCALAPPDATA", folder_.Path("Local"));
  // The closing backslash is added outside Path, because the helper appends the file name directly
  // to this string.
  ExpectEachPartsChipBesideTheOthers(folder_.Path("Local") + "\\Korvane\\");
}

}  // namespace
}  // namespace korvane::sim
