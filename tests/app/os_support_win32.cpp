// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/os_support.h"

namespace korvane::testing {

// Qt on Windows keeps its runtime files in the user's profile by itself.
void PrepareQtEnvironment() {}

std::vector<NotAFile> OsNotAFiles() { return {}; }

}  // namespace korvane::testing
