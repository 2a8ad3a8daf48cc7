// SPDX-License-Identifier: GPL-3.0-or-later
// Tells whether a simulated chip's state file has changed since it was last
// seen, without opening it: another process (korvane-cli) may have written
// it in the meantime.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvane {

struct FileStamp {
  bool exists = false;
  uintmax_t size = 0;
  std::filesystem::file_time_type written{};

  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` (UTF-8) names, through symbolic links; a
// file that cannot be looked at counts as missing.
FileStamp StampOf(const std::string& path);

}  // namespace korvane
