// SPDX-License-Identifier: GPL-3.0-or-later
// Environment variables for tests on Windows. The C runtime keeps its own
// copy, which is the one getenv reads; setting a variable to "" removes it.
#include <stdlib.h>

#include <string>

#include "tests/support/environment.h"

namespace korvane::testing {

void SetEnvironment(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

void UnsetEnvironment(const std::string& name) { _putenv_s(name.c_str(), ""); }

std::vector<std::string> EnvironmentNames() {
  std::vector<std::string> names;
  for (char** entry = _environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // "=C:=C:\..." keeps a drive's current folder: its name starts with "=".
    names.push_back(text.substr(0, text.find('=', 1)));
  }
  return names;
}

}  // namespace korvane::testing
