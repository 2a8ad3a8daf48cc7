// SPDX-License-Identifier: GPL-3.0-or-later
// Everything korvane-cli prints goes through here: a Windows console gets
// characters, since its code page is seldom UTF-8; terminals elsewhere,
// pipes and files get the UTF-8 bytes as they are. One definition per OS,
// chosen by CMake (output_posix.cpp, output_win32.cpp).
#pragma once

#include <cstdio>
#include <string_view>

namespace korvane::cli {

// Writes UTF-8 text to out (stdout, stderr or any open FILE) and flushes it;
// false when not all of it got through.
bool WriteText(std::FILE* out, std::string_view text);

// Whether out is a terminal that can redraw a line: a tty, on Windows a
// console (never NUL or a pipe).
bool IsTerminal(std::FILE* out);

}  // namespace korvane::cli
