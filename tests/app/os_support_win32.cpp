// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include "tests/app/os_support.h"

namespace korvane::testing {

// Qt on Windows keeps its runtime files in the user's profile by itself.
void PrepareQtEnvironment() {}

std::vector<NotAFile> OsNotAFiles() { return {}; }

double ThreadCpuMs() {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e4;  // counted in 100 ns
}

}  // namespace korvane::testing
