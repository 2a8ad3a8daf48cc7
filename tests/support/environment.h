// SPDX-License-Identifier: GPL-3.0-or-later
// Setting and clearing environment variables from a test, which the C and
// C++ libraries leave to each OS. One definition per OS, chosen by CMake
// (environment_posix.cpp, environment_win32.cpp).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);
// The names of every variable this process has.
std::vector<std::string> EnvironmentNames();

// One variable set (or, with nullopt, removed) for a scope, and afterwards
// back to what it was.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    Set(value);
  }
  ~ScopedVariable() { Set(saved_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      SetEnvironment(name_, *value);
    } else {
      UnsetEnvironment(name_);
    }
  }

  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace korvane::testing
