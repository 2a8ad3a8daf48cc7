// SPDX-License-Identifier: GPL-3.0-or-later
#include "ftdi/ftdi_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "i18n/language.h"

namespace korvane::ftdi {
namespace {

// A serial number names a cable only when no other one has it (clones often
// share one) and the port name's syntax can carry it.
bool NamesOne(const std::vector<DeviceInfo>& devices, const DeviceInfo& device) {
  if (device.serial.empty() || device.serial.find_first_of(":,") != std::string::npos) return false;
  return std::count_if(devices.begin(), devices.end(),
                       [&](const DeviceInfo& other) { return other.serial == device.serial; }) == 1;
}

}  // namespace

void ListFtdiCables(Usb& usb, PortListing* listing) {
  std::vector<DeviceInfo> devices;
  if (const UsbResult listed = usb.List(&devices); !listed.Ok()) {
    listing->notes.push_back(Format(Tr("FT232R-Kabel nicht gesucht: %1"), listed.text));
    return;
  }
  for (const DeviceInfo& device : devices) {
    PortInfo port;
    const bool bySerial = NamesOne(devices, device);
    port.name = bySerial
                    ? "ftdi:" + device.serial
                    : "ftdi:" + std::to_string(device.bus) + ":" + std::to_string(device.address);
    std::string which =
        bySerial ? device.serial : Format(Tr("Bus %1, Gerät %2"), device.bus, device.address);
    if (device.comPort > 0) which += " (COM" + std::to_string(device.comPort) + ")";
    if (device.noPermission) {
      port.description =
          Format(Tr("FT232R %1, schnell (Bit-Bang), aber keine Berechtigung dafür"), which);
    } else if (device.inUse) {
      port.description = Format(
          Tr("FT232R %1, schnell (Bit-Bang), aber belegt: ein anderes Programm hält es"), which);
    } else {
      port.description = Format(Tr("FT232R %1, schnell (Bit-Bang)"), which);
    }
    port.label = port.description;
    port.usbVendor = 0x0403;
    port.usbProduct = 0x6001;
    port.usbSerial = device.serial;
    // The bit-bang backend drives SCK itself; no break is needed.
    port.breakSupport = BreakSupport::Real;
    port.bitbang = true;
    listing->ports.push_back(std::move(port));
  }
}

}  // namespace korvane::ftdi
