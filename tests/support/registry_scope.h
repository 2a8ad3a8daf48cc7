// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of backends, listers and COM mappings is the one table a
// process shares. A test adds to it through this scope, which takes it all
// out again at its end, so that the next test finds the table as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "serial/platform.h"
#include "serial/port_list.h"
#include "serial/serial.h"

namespace korvane::testing {

class RegistryScope {
 public:
  RegistryScope() = default;
  RegistryScope(const RegistryScope&) = delete;
  RegistryScope& operator=(const RegistryScope&) = delete;
  ~RegistryScope() {
    for (int n : mappings_) PortMapDevice(n, "");
    for (const std::string& name : backends_) PortUnregisterBackend(name);
    for (const std::string& prefix : families_) PortUnregisterBackendFamily(prefix);
    for (const std::string& name : listers_) PortUnregisterLister(name);
  }

  void Backend(const std::string& device, platform::PortFactory factory) {
    PortRegisterBackend(device, std::move(factory));
    backends_.push_back(device);
  }
  void Family(const std::string& prefix, NamedPortFactory factory) {
    PortRegisterBackendFamily(prefix, std::move(factory));
    families_.push_back(prefix);
  }
  void MapDevice(int n, const std::string& device) {
    PortMapDevice(n, device);
    mappings_.push_back(n);
  }
  void Lister(const std::string& name, PortLister lister) {
    PortRegisterLister(name, std::move(lister));
    listers_.push_back(name);
  }

 private:
  std::vector<std::string> backends_;
  std::vector<std::string> families_;
  std::vector<int> mappings_;
  std::vector<std::string> listers_;
};

}  // namespace korvane::testing
