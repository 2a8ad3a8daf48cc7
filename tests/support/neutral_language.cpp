// SPDX-License-Identifier: GPL-3.0-or-later
// Every test program starts without a language in its environment, so that
// the German texts the tests expect do not depend on the developer's locale,
// and the programs the tests start inherit the same. A test that wants English
// sets it for its own scope.
#include "tests/support/environment.h"

namespace {

const bool kNeutral = [] {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    korvane::testing::UnsetEnvironment(name);
  }
  return true;
}();

}  // namespace
