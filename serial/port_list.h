// SPDX-License-Identifier: GPL-3.0-or-later
// The ports this machine has: the serial devices the system lists, and what
// registered backends find of their own (FT232R cables). One list for
// `korvane-cli ports` and the window's COM menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvane {

// Whether a port's driver makes a real break condition: TXD clocks SCK only
// through one.
enum class BreakSupport { Real, Faked, Unknown };

struct PortInfo {
  // What --port takes and the window opens: "/dev/ttyUSB0", "COM7",
  // "ftdi:A50285BI".
  std::string name;
  // A name for the same port that survives replugging and renumbering
  // (/dev/serial/by-id/…); "" when there is none. Kept in preference to
  // `name` where a choice is remembered.
  std::string stableName;
  // Short, in the current language: "FT232R USB UART (ftdi_sio)",
  // "USB Serial Port".
  std::string description;
  // How a menu or a list shows the port in one line, in the current language:
  // "/dev/ttyUSB0  FT232R USB UART (ftdi_sio)", "FT232R A50285BI, schnell
  // (Bit-Bang)", "COM7  USB Serial Port".
  std::string label;
  std::string driver;  // "ftdi_sio", "pl2303", "serial"; "" when not known
  uint16_t usbVendor = 0, usbProduct = 0;  // 0 when not a USB device
  std::string usbSerial;                   // "" when none
  BreakSupport breakSupport = BreakSupport::Unknown;
  // An FT232R cable driven in bit-bang by the ftdi backend: fast.
  bool bitbang = false;
};

struct PortListing {
  std::vector<PortInfo> ports;
  // What could not be looked at, in the current language (a library that is
  // missing, a folder that cannot be read); the ports found are still listed.
  std::vector<std::string> notes;
};

// Where the POSIX lister looks. Tests give it a tree of their own; the front
// ends take DefaultPortListRoots().
struct PortListRoots {
  std::string sys = "/sys";
  std::string dev = "/dev";
};
// /sys and /dev, or the folders $KORVANE_SYSFS_ROOT and $KORVANE_DEV_ROOT
// name (for tests of whole programs).
PortListRoots DefaultPortListRoots();

// The table of drivers: ftdi_sio, pl2303, cp210x and the mainboard's UARTs
// make a real break, ch341 fakes one, anything else is not known. Windows'
// service names (FTDIBUS, Serial, Silabser …) are in it too, in any case.
BreakSupport BreakSupportOfDriver(const std::string& driver);

// The serial devices the system itself has, in a stable order. One
// definition per OS (port_list_posix.cpp, port_list_win32.cpp). Nothing is
// opened: Linux's come from sysfs and the links in /dev, Windows' from the
// registry and SetupAPI.
void ListSystemPorts(const PortListRoots& roots, PortListing* listing);
// What to say when the list is empty, in the current language: where to look
// for a cable the system has not taken (several lines, no final line break).
std::string PortListEmptyText();

// A backend that finds ports of its own adds them to the listing.
using PortLister = std::function<void(PortListing* listing)>;
// Registered under a name; a second registration under it replaces the first.
void PortRegisterLister(const std::string& name, PortLister lister);
void PortUnregisterLister(const std::string& name);

// The system's ports, then each registered lister's.
PortListing PortList(const PortListRoots& roots = DefaultPortListRoots());

}  // namespace korvane
