// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_file.h"

#include <filesystem>
#include <fstream>

#include "image/file_read.h"

namespace korvane {
namespace {

// A settings file is one short line; one larger than this is none.
constexpr size_t kReadAtMost = 64 * 1024;

}  // namespace

int SettingsPortFromText(std::string_view text) {
  const std::string_view line = text.substr(0, text.find('\r'));
  if (line.size() < 4) return 0;
  const char c = line[3];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

int SettingsReadPort(int whenMissing) {
  // A FIFO would block the start-up, a device such as /dev/zero never end;
  // a settings file much longer than its one line is none either.
  const FileRead file = ReadRegularFile(kSettingsFile, kReadAtMost);
  return file.outcome == FileReadOutcome::Read ? SettingsPortFromText(file.bytes) : whenMissing;
}

bool SettingsWritePort(int portNumber) {
  // Opening a FIFO for writing would wait for a reader for ever.
  std::error_code ec;
  const auto type = std::filesystem::status(kSettingsFile, ec).type();
  if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular)
    return false;
  std::ofstream out(kSettingsFile, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return false;
  out << "COM" << portNumber << "\r\n";
  out.close();
  return !out.fail();
}

}  // namespace korvane
