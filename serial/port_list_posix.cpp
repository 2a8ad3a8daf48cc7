// SPDX-License-Identifier: GPL-3.0-or-later
// The serial devices of a Linux system as sysfs describes them: every tty
// with a device behind it, its driver, the USB device it belongs to, and the
// stable name udev gives it under /dev/serial/by-id. Nothing is opened: only
// folders, links and attribute files are read.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "i18n/language.h"
#include "serial/port_list.h"
#include "serial/serial.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Far more than any real device path has; a loop in a broken tree ends here.
constexpr int kMostLevels = 32;

// A path without "." and "..", and without the empty part a trailing slash
// leaves.
fs::path Normal(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (normal.has_parent_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

// Whether `path` lies below `root` (both made canonical).
bool Within(const fs::path& path, const fs::path& root) {
  std::string r = root.string();
  if (r.empty() || r.back() != '/') r += '/';
  const std::string p = path.string();
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0;
}

// An attribute's first line, trailing blanks cut; "" when it cannot be read.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "";
  char buffer[256];
  in.read(buffer, sizeof buffer);
  std::string text(buffer, static_cast<size_t>(in.gcount()));
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t'))
    text.pop_back();
  return text;
}

// A USB id as sysfs writes it: four hex digits. 0 for anything else.
uint16_t HexId(const std::string& text) {
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (text.size() != 4 || !std::all_of(text.begin(), text.end(), hex)) return 0;
  return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The name of the driver bound to a tty's device. Since Linux 6.5 a serial
// core port sits on the serial-base bus (drivers "port" and "ctrl") below the
// device its real driver (serial, serial8250 …) is bound to.
std::string DriverOf(fs::path device, const fs::path& sysRoot) {
  for (int level = 0; level < kMostLevels && Within(device, sysRoot); ++level) {
    std::error_code error;
    const fs::path target = fs::read_symlink(device / "driver", error);
    if (error) return "";
    if (target.parent_path().parent_path().filename() != "serial-base")
      return target.filename().string();
    device = device.parent_path();
  }
  return "";
}

// The USB device above a tty's device (the folder with idVendor); empty when
// it is not on USB.
fs::path UsbDeviceOf(fs::path device, const fs::path& sysRoot) {
  for (int level = 0; level < kMostLevels && Within(device, sysRoot); ++level) {
    std::error_code error;
    if (fs::exists(device / "idVendor", error)) return device;
    device = device.parent_path();
  }
  return {};
}

// tty name -> /dev/serial/by-id/… for every link there that names one of
// /dev's ttys. The first by name wins where one tty has several.
std::map<std::string, std::string> ByIdNames(const PortListRoots& roots, PortListing* listing) {
  std::map<std::string, std::string> names;
  const fs::path folder = fs::path(roots.dev) / "serial" / "by-id";
  const fs::path dev = Normal(roots.dev);
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  // udev makes the folder with the first USB serial device; without one it is
  // simply not there.
  if (error) {
    if (error != std::errc::no_such_file_or_directory)
      listing->notes.push_back(
          Format(Tr("%1 nicht lesbar: %2"), folder.string(), FileErrorText(error.value())));
    return names;
  }
  std::vector<std::string> links;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    links.push_back(entries->path().filename().string());
  }
  std::sort(links.begin(), links.end());
  for (const std::string& link : links) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(folder / link, linkError);
    if (linkError) continue;
    const fs::path resolved = Normal(target.is_absolute() ? target : folder / target);
    if (resolved.parent_path() != dev) continue;
    names.emplace(resolved.filename().string(), (folder / link).string());
  }
  return names;
}

// The list's order: mainboard ports, then USB-serial, then CDC ACM, then the
// rest; each group by the number at the end of the name (ttyUSB10 after
// ttyUSB9).
struct Order {
  int group;
  std::string stem;
  long number;  // -1 without one
  std::string name;
  bool operator<(const Order& other) const {
    return std::tie(group, stem, number, name) <
           std::tie(other.group, other.stem, other.number, other.name);
  }
};

Order OrderOf(const std::string& name) {
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  Order order{3, name.substr(0, digits), -1, name};
  if (digits < name.size() && name.size() - digits < 10)
    order.number = std::strtol(name.c_str() + digits, nullptr, 10);
  if (order.stem == "ttyS") order.group = 0;
  if (order.stem == "ttyUSB") order.group = 1;
  if (order.stem == "ttyACM") order.group = 2;
  return order;
}

std::string Hex4(uint16_t id) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(id >> shift) & 0xF];
  return text;
}

}  // namespace

void ListSystemPorts(const PortListRoots& roots, PortListing* listing) {
  const fs::path ttys = fs::path(roots.sys) / "class" / "tty";
  std::error_code error;
  fs::directory_iterator entries(ttys, error);
  if (error) {
    listing->notes.push_back(
        Format(Tr("%1 nicht lesbar: %2"), ttys.string(), FileErrorText(error.value())));
    return;
  }
  std::vector<Order> names;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    names.push_back(OrderOf(entries->path().filename().string()));
  }
  std::sort(names.begin(), names.end());
  const fs::path sysRoot = fs::canonical(roots.sys, error);
  if (error) return;
  const std::map<std::string, std::string> byId = ByIdNames(roots, listing);

  for (const Order& order : names) {
    const fs::path tty = ttys / order.name;
    std::error_code linkError;
    // Virtual consoles and pseudo-terminals have no device behind them.
    const fs::path device = fs::canonical(tty / "device", linkError);
    if (linkError) continue;
    // Every possible 8250 port has a tty, present or not; one without a UART
    // behind it has the type PORT_UNKNOWN.
    if (Attribute(tty / "type") == "0") continue;

    PortInfo port;
    // Named where the tree has it: /dev on the system, a test's own folder
    // in a test, whose names then reach nothing real.
    port.name = (fs::path(roots.dev) / order.name).string();
    port.driver = DriverOf(device, sysRoot);
    port.breakSupport = BreakSupportOfDriver(port.driver);
    if (const auto found = byId.find(order.name); found != byId.end())
      port.stableName = found->second;
    const std::string driverNote = port.driver.empty() ? "" : " (" + port.driver + ")";
    if (const fs::path usb = UsbDeviceOf(device, sysRoot); !usb.empty()) {
      port.usbVendor = HexId(Attribute(usb / "idVendor"));
      port.usbProduct = HexId(Attribute(usb / "idProduct"));
      port.usbSerial = Attribute(usb / "serial");
      std::string product = Attribute(usb / "product");
      if (product.empty())
        product = Format(Tr("USB-Gerät %1:%2"), Hex4(port.usbVendor), Hex4(port.usbProduct));
      port.description = product + driverNote;
    } else {
      port.description = Tr("serielle Schnittstelle") + driverNote;
    }
    port.label = port.name + "  " + port.description;
    listing->ports.push_back(std::move(port));
  }
}

std::string PortListEmptyText() {
  return Tr(
      "Kein Port gefunden. Ist das Kabel angesteckt? Gleich nach dem Anstecken zeigt\n"
      "„sudo dmesg | tail“, ob der Kernel es erkannt hat, welchen Chip es hat und\n"
      "welcher Treiber es nimmt (ftdi_sio, pl2303, cp210x, ch341, cdc_acm). Öffnen\n"
      "dürfen die Ports die Mitglieder der Gruppe dialout:\n"
      "  sudo usermod -aG dialout $USER   (dann ab- und wieder anmelden)");
}

}  // namespace korvane
