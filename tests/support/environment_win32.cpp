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

}  // namespace korvane::testing
