// SPDX-License-Identifier: GPL-3.0-or-later
// A sysfs and a /dev of our own under a temporary folder, with the links the
// kernel and udev make, for the port list's tests and korvane-cli's. POSIX
// only.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "serial/port_list.h"

namespace korvane::testing {

// Removed again when it goes.
class FakeTree {
 public:
  explicit FakeTree(const std::string& name)
      : root_(::testing::TempDir() + "korvane-ports-" + std::to_string(::getpid()) + "-" + name) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "sys" / "class" / "tty");
    std::filesystem::create_directories(root_ / "dev");
  }
  ~FakeTree() { std::filesystem::remove_all(root_); }

  PortListRoots Roots() const { return {(root_ / "sys").string(), (root_ / "dev").string()}; }
  std::filesystem::path Sys(const std::string& relative) const { return root_ / "sys" / relative; }
  std::filesystem::path Dev(const std::string& relative) const { return root_ / "dev" / relative; }

  static void File(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
  }
  // Several ports may share a device, and so its links.
  static void Link(const std::filesystem::path& path, const std::string& target) {
    std::filesystem::create_directories(path.parent_path());
    if (!std::filesystem::is_symlink(path)) std::filesystem::create_symlink(target, path);
  }

  // A USB device folder under the first controller, with the attributes the
  // kernel gives it; `product` and `serial` "" for none.
  std::string UsbDevice(const std::string& port, const std::string& vid, const std::string& pid,
                        const std::string& product, const std::string& serial) {
    const std::string device = "devices/pci0000:00/0000:00:14.0/usb1/" + port;
    File(Sys(device + "/idVendor"), vid);
    File(Sys(device + "/idProduct"), pid);
    if (!product.empty()) File(Sys(device + "/product"), product);
    if (!serial.empty()) File(Sys(device + "/serial"), serial);
    return device;
  }

  // A usb-serial tty (ttyUSB*): the tty device below the interface, bound to
  // a usb-serial driver. As the kernel has it, class/tty/<name> is a link
  // into the device's folder.
  void UsbSerial(const std::string& name, const std::string& usbDevice, const std::string& driver) {
    const std::string iface =
        usbDevice + "/" + std::filesystem::path(usbDevice).filename().string() + ":1.0";
    const std::string tty = iface + "/" + name;
    Link(Sys(tty + "/driver"), "../../../../../../../bus/usb-serial/drivers/" + driver);
    std::filesystem::create_directories(Sys(tty + "/tty/" + name));
    Link(Sys(tty + "/tty/" + name + "/device"), "../../../" + name);
    Link(Sys("class/tty/" + name), "../../" + tty + "/tty/" + name);
  }

  // A CDC ACM tty: the interface itself is its device.
  void Acm(const std::string& name, const std::string& usbDevice) {
    const std::string iface =
        usbDevice + "/" + std::filesystem::path(usbDevice).filename().string() + ":1.0";
    Link(Sys(iface + "/driver"), "../../../../../../bus/usb/drivers/cdc_acm");
    Link(Sys("class/tty/" + name + "/device"), "../../../" + iface);
  }

  // A mainboard port as Linux 6.5 and later show it: the tty's device is a
  // serial-base port below a controller, below the PNP device that the
  // driver "serial" is bound to.
  void PnpUart(const std::string& name, const std::string& pnp, const std::string& type) {
    const std::string device = "devices/pnp0/" + pnp;
    Link(Sys(device + "/driver"), "../../../bus/pnp/drivers/serial");
    Link(Sys(device + "/" + pnp + ":0/driver"), "../../../../bus/serial-base/drivers/ctrl");
    Link(Sys(device + "/" + pnp + ":0/" + pnp + ":0.0/driver"),
         "../../../../../bus/serial-base/drivers/port");
    Link(Sys("class/tty/" + name + "/device"),
         "../../../" + device + "/" + pnp + ":0/" + pnp + ":0.0");
    File(Sys("class/tty/" + name + "/type"), type);
  }

  // A port of the legacy serial8250 platform device, as older kernels show
  // all 32 of them, present or not.
  void LegacyUart(const std::string& name, const std::string& type) {
    Link(Sys("devices/platform/serial8250/driver"), "../../../bus/platform/drivers/serial8250");
    Link(Sys("class/tty/" + name + "/device"), "../../../devices/platform/serial8250");
    File(Sys("class/tty/" + name + "/type"), type);
  }

  // The link udev makes for a tty under /dev/serial/by-id.
  void ById(const std::string& link, const std::string& target) {
    Link(Dev("serial/by-id/" + link), target);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace korvane::testing
