// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's tests need from the OS and each OS has in its own way:
// the environment Qt expects before it starts, and the things that stand
// where a file should be but are none. One definition per OS, chosen by CMake.
#pragma once

#include <string>
#include <vector>

namespace korvane::testing {

// Called once before the QApplication is made.
void PrepareQtEnvironment();

// A thing made at `path` that a reader must refuse before it reads it.
struct NotAFile {
  const char* name;
  void (*make)(const std::string& path);
};
// Those beyond a folder, which every OS has: a FIFO and a link to /dev/zero
// on POSIX systems; none on Windows, whose devices have no name in a folder.
std::vector<NotAFile> OsNotAFiles();

}  // namespace korvane::testing
