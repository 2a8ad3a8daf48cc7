#include "app/settings_file.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace korvane {

int SettingsReadPort(int whenMissing) {
  // A folder of that name opens on some systems but is no text file.
  std::error_code ec;
  if (std::filesystem::is_directory(kSettingsFile, ec)) return whenMissing;
  std::ifstream in(kSettingsFile, std::ios::binary);
  if (!in.is_open()) return whenMissing;
  // A text line ends at CR; an LF alone is part of it.
  std::string line;
  std::getline(in, line, '\r');
  if (line.size() < 4) return 0;
  const char c = line[3];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

bool SettingsWritePort(int portNumber) {
  std::ofstream out(kSettingsFile, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return false;
  out << "COM" << portNumber << "\r\n";
  out.close();
  return !out.fail();
}

}  // namespace korvane
