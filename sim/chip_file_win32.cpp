// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated chip's place for one user on Windows: the local application
// data folder, which stays on this machine and out of roaming profiles.
#include <cctype>
#include <cstdlib>
#include <string>

#include "i18n/language.h"
#include "sim/chip_file.h"

namespace korvane::sim {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "C:\..." or "\\server\share\...". Not "\Users\..." or "C:Users", which
// depend on the current drive or the current folder of a drive.
bool IsAbsolute(const std::string& path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         IsSeparator(path[2]);
}

}  // namespace

std::string UserChipFile(std::string* error) {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local == nullptr || *local == '\0') {
    *error =
        Tr("kein Ordner für die Zustandsdatei: LOCALAPPDATA ist nicht gesetzt "
           "(KORVANE_SIM_STATE kann eine Datei nennen)");
    return "";
  }
  std::string folder = local;
  if (!IsAbsolute(folder)) {
    *error = Format(Tr("kein Ordner für die Zustandsdatei: LOCALAPPDATA=%1 ist kein absoluter Pfad "
                       "(KORVANE_SIM_STATE kann eine Datei nennen)"),
                    folder);
    return "";
  }
  if (!IsSeparator(folder.back())) folder += '\\';
  return folder + "Korvane\\" + ChipFileName(InstalledPart());
}

}  // namespace korvane::sim
