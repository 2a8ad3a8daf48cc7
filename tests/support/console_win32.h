// SPDX-License-Identifier: GPL-3.0-or-later
// A console for tests to write into and read back: this process's own, or,
// where it has none that works (wine without a display gives consoles only
// to programs started in a pseudo console), the test run once more in a
// program of its own inside a pseudo console.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace korvane::testing {

// Whether this process has a console that works, after AllocConsole when
// it had none.
bool HaveConsole();

// A fresh screen buffer of that console, which a child started with
// inherited handles can write to as well; INVALID_HANDLE_VALUE on failure.
HANDLE NewScreenBuffer();

// The buffer's rows from the top, each without its trailing blanks, up to
// the last one that holds anything.
std::vector<std::wstring> ScreenRows(HANDLE buffer);

// For a test that found no console: runs that test alone once more, in a
// pseudo console, and fails when it fails there. Skips when this Windows
// has no pseudo consoles; in the second run itself, fails at once.
void RunThisTestInAConsole();

}  // namespace korvane::testing
