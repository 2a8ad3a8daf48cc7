// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and replacing the chip's state file without ever blocking on, or
// opening, something that is not a plain file. One implementation per OS,
// chosen by CMake (file_io_posix.cpp, file_io_win32.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::sim::fileio {

// What a file operation ran into, and where; the callers build the texts
// people read.
struct Failure {
  enum Kind {
    None,
    Missing,     // no such file
    NotRegular,  // a folder, device, pipe or socket
    Open,        // could not be opened or examined
    Read,
    Create,  // the temporary file could not be made
    Write,
    Rename,  // the temporary file could not replace the old one
  };
  Kind kind = None;
  std::string file;    // the file the step was about
  std::string osText;  // the system's own words, empty when it gave none

  bool ok() const { return kind == None; }
};

// Whether path is a regular file (None), missing (Missing), or something
// else (NotRegular), found out without opening it.
Failure CheckRegular(const std::string& path);

// At most `limit` bytes of the regular file at path. The type is checked
// before the file is opened (without blocking) and again on what was opened.
Failure ReadRegular(const std::string& path, size_t limit, std::string* bytes);

// Writes bytes to path + ".tmp" and renames that over path, which keeps its
// permissions. A leftover temporary file from an earlier run is replaced.
Failure Replace(const std::string& path, std::string_view bytes);

}  // namespace korvane::sim::fileio
