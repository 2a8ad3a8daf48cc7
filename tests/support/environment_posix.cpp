// SPDX-License-Identifier: GPL-3.0-or-later
// Environment variables for tests on POSIX, through setenv and unsetenv;
// here an empty value is a value, not a removal.
#include <stdlib.h>

#include <string>

#include "tests/support/environment.h"

extern char** environ;

namespace korvane::testing {

void SetEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

std::vector<std::string> EnvironmentNames() {
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    names.push_back(text.substr(0, text.find('=')));
  }
  return names;
}

}  // namespace korvane::testing
