// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated chip's place for one user on POSIX systems, where the XDG
// base directories say state that outlives a run belongs.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "i18n/language.h"
#include "sim/chip_file.h"

namespace korvane::sim {

std::string UserChipFile(std::string* error) {
  namespace fs = std::filesystem;
  const char* state = std::getenv("XDG_STATE_HOME");
  // The XDG rules have a relative value ignored.
  if (state != nullptr && fs::path(state).is_absolute())
    return (fs::path(state) / "korvane" / ChipFileName(InstalledPart())).string();
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    *error =
        Tr("kein Ordner für die Zustandsdatei: HOME ist nicht gesetzt "
           "(KORVANE_SIM_STATE kann eine Datei nennen)");
    return "";
  }
  if (!fs::path(home).is_absolute()) {
    *error = Format(Tr("kein Ordner für die Zustandsdatei: HOME=%1 ist kein absoluter Pfad "
                       "(KORVANE_SIM_STATE kann eine Datei nennen)"),
                    home);
    return "";
  }
  return (fs::path(home) / ".local" / "state" / "korvane" / ChipFileName(InstalledPart())).string();
}

}  // namespace korvane::sim
