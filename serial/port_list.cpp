// SPDX-License-Identifier: GPL-3.0-or-later
// The part of the port list every OS shares: the listers backends register,
// the table of drivers and their break, and where the POSIX lister looks.
#include "serial/port_list.h"

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace korvane {
namespace {

std::map<std::string, PortLister> listers;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Variable(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

PortListRoots DefaultPortListRoots() {
  PortListRoots roots;
  roots.sys = Variable("KORVANE_SYSFS_ROOT", "/sys");
  roots.dev = Variable("KORVANE_DEV_ROOT", "/dev");
  return roots;
}

BreakSupport BreakSupportOfDriver(const std::string& driver) {
  // Linux's names for the tty's driver, and Windows' service names of the
  // COM port's device, which the system gives in any case.
  static const std::map<std::string, BreakSupport> kDrivers = {
      {"ftdi_sio", BreakSupport::Real},
      {"pl2303", BreakSupport::Real},
      {"cp210x", BreakSupport::Real},
      // The 8250 family on the mainboard or a card: PNP and PCI ports say
      // "serial", the legacy ISA ports "serial8250".
      {"serial", BreakSupport::Real},
      {"serial8250", BreakSupport::Real},
      // Linux sends one slow NUL byte instead (usb-serial calls it ch341-uart).
      {"ch341", BreakSupport::Faked},
      {"ch341-uart", BreakSupport::Faked},
      // Windows: FTDI's bus driver and its COM port, Prolific's and Silicon
      // Labs' drivers; "serial" is the system's own for the mainboard.
      {"ftdibus", BreakSupport::Real},
      {"ftser2k", BreakSupport::Real},
      {"ser2pl", BreakSupport::Real},
      {"ser2pl64", BreakSupport::Real},
      {"silabser", BreakSupport::Real},
  };
  const auto found = kDrivers.find(Lower(driver));
  return found == kDrivers.end() ? BreakSupport::Unknown : found->second;
}

void PortRegisterLister(const std::string& name, PortLister lister) {
  listers[name] = std::move(lister);
}

void PortUnregisterLister(const std::string& name) { listers.erase(name); }

PortListing PortList(const PortListRoots& roots) {
  PortListing listing;
  ListSystemPorts(roots, &listing);
  // A copy, so that a lister may register or unregister while it runs.
  const std::map<std::string, PortLister> current = listers;
  for (const auto& [name, lister] : current)
    if (lister) lister(&listing);
  return listing;
}

}  // namespace korvane
