// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/chip_file_stamp.h"

#include <system_error>

namespace korvane {

FileStamp StampOf(const std::string& path) {
  // UTF-8 on every system: a plain std::string would be taken in Windows'
  // ANSI code page there.
  const std::filesystem::path file(
      std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
  std::error_code ec;
  FileStamp stamp;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) return stamp;
  stamp.exists = true;
  if (std::filesystem::is_regular_file(status)) {
    stamp.size = std::filesystem::file_size(file, ec);
    if (ec) stamp.size = 0;
  }
  stamp.written = std::filesystem::last_write_time(file, ec);
  if (ec) stamp.written = {};
  return stamp;
}

}  // namespace korvane
