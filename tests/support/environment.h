// Setting and clearing environment variables from a test, which the C and
// C++ libraries leave to each OS. One definition per OS, chosen by CMake
// (environment_posix.cpp, environment_win32.cpp).
#pragma once

#include <string>

namespace korvane::testing {

void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

}  // namespace korvane::testing
