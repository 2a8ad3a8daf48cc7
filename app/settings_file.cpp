// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "image/file_read.h"

namespace korvane {
namespace {

// A settings file is two short lines; one larger than this is none.
constexpr size_t kReadAtMost = 64 * 1024;
// The longest path the systems take.
constexpr size_t kLongestName = 4096;
constexpr std::string_view kNameKey = "PORT=";
constexpr std::string_view kFolderKey = "HEXDIR=";

// A name with a line break or other control character in it would not read
// back as written, and reach the system's open as it stands.
bool Storable(std::string_view name) {
  return !name.empty() && name.size() <= kLongestName &&
         std::none_of(name.begin(), name.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         });
}

}  // namespace

int SettingsPortFromText(std::string_view text) {
  const std::string_view line = text.substr(0, text.find('\r'));
  if (line.size() < 4) return 0;
  const char c = line[3];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

std::string SettingsPortNameFromText(std::string_view text) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return "";
  std::string_view line = text.substr(end + 1);
  line = line.substr(0, line.find_first_of("\r\n"));
  if (line.substr(0, kNameKey.size()) != kNameKey) return "";
  line.remove_prefix(kNameKey.size());
  return Storable(line) ? std::string(line) : "";
}

std::string SettingsHexFolderFromText(std::string_view text) {
  for (size_t end = text.find('\n'); end != std::string_view::npos;
       end = text.find('\n', end + 1)) {
    const std::string_view rest = text.substr(end + 1);
    const std::string_view line = rest.substr(0, rest.find_first_of("\r\n"));
    if (line.substr(0, kFolderKey.size()) != kFolderKey) continue;
    const std::string_view folder = line.substr(kFolderKey.size());
    return Storable(folder) ? std::string(folder) : "";
  }
  return "";
}

Settings SettingsRead(int whenMissing) {
  // A FIFO would block the start-up, a device such as /dev/zero never end;
  // a settings file much longer than its lines is none either.
  const FileRead file = ReadRegularFile(kSettingsFile, kReadAtMost);
  if (file.outcome != FileReadOutcome::Read) return {whenMissing, "", ""};
  return {SettingsPortFromText(file.bytes), SettingsPortNameFromText(file.bytes),
          SettingsHexFolderFromText(file.bytes)};
}

bool SettingsWrite(int portNumber, const std::string& portName, const std::string& hexFolder) {
  // Opening a FIFO for writing would wait for a reader for ever.
  std::error_code ec;
  const auto type = std::filesystem::status(kSettingsFile, ec).type();
  if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular)
    return false;
  std::ofstream out(kSettingsFile, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return false;
  out << "COM" << portNumber << "\r\n";
  if (Storable(portName)) out << kNameKey << portName << "\r\n";
  if (Storable(hexFolder)) out << kFolderKey << hexFolder << "\r\n";
  out.close();
  return !out.fail();
}

}  // namespace korvane
