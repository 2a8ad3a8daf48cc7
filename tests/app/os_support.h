// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's tests need from the OS and each OS has in its own way:
// the environment Qt expects before it starts, the things that stand where a
// file should be but are none, and a thread's own time. One definition per
// OS, chosen by CMake.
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

// The processor time the calling thread has used so far, in milliseconds:
// what a piece of the window's work costs, however busy the machine is.
double ThreadCpuMs();

}  // namespace korvane::testing
