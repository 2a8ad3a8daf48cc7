// SPDX-License-Identifier: GPL-3.0-or-later
// Descriptors 0, 1 and 2 held open from the first line of main: one the caller
// left closed would become the next file either program opens (the simulated
// chip's lock or state file), read as typed input or written as output.
// One definition per OS, chosen by CMake (standard_streams_posix.cpp, _win32.cpp).
#pragma once

namespace korvane {

// Which standard streams were missing at start, each now on the null device.
struct MissingStreams {
  bool input = false, output = false, error = false;
  // The null device could not be opened for one of them: that descriptor is
  // still free, and the program must not open files.
  bool unfilled = false;
};

// Call before anything else can open a file.
MissingStreams FillMissingStandardStreams();

}  // namespace korvane
