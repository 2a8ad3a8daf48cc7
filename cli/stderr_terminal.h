// Whether stderr is a terminal the progress bar can redraw itself on. One
// definition per OS, chosen by CMake (stderr_terminal_posix.cpp,
// stderr_terminal_win32.cpp).
#pragma once

namespace korvane::cli {

bool StderrIsTerminal();

}  // namespace korvane::cli
