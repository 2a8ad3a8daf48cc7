// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux port list on sysfs and /dev trees of our own, laid out with the
// links the kernel and udev make: which ttys are ports, what each says of its
// driver, USB device and stable name, their order, and trees that cannot be
// read.
#include "serial/port_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fake_sysfs.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeTree;

// The tree most tests look at: every kind of port, and ttys that are none.
void Populate(FakeTree* tree) {
  tree->PnpUart("ttyS0", "00:00", "4");
  tree->LegacyUart("ttyS1", "4");
  tree->LegacyUart("ttyS3", "0");  // no UART at that address
  tree->UsbSerial("ttyUSB0", tree->UsbDevice("1-1", "0403", "6001", "FT232R USB UART", "A50285BI"),
                  "ftdi_sio");
  tree->ById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
  tree->UsbSerial("ttyUSB1", tree->UsbDevice("1-2", "1a86", "7523", "USB Serial", ""),
                  "ch341-uart");
  tree->UsbSerial("ttyUSB2", tree->UsbDevice("1-4", "10c4", "ea60", "", "0001"), "cp210x");
  tree->UsbSerial("ttyUSB10", tree->UsbDevice("1-5", "067b", "2303", "USB-Serial Controller", ""),
                  "pl2303");
  tree->Acm("ttyACM0", tree->UsbDevice("1-3", "2341", "0043", "Arduino Uno", "8573432343035"));
  // udev's links are relative; an absolute one is taken too.
  tree->ById("usb-Arduino__www.arduino.cc__0043_8573432343035-if00", tree->Dev("ttyACM0").string());
  // A link to a tty that is not there, and one into another folder.
  tree->ById("usb-gone-if00-port0", "../../ttyUSB7");
  tree->ById("usb-elsewhere-if00-port0", "../../pts/ttyUSB2");
  // A board's own UART with a driver the table does not know, and no type.
  FakeTree::Link(tree->Sys("devices/platform/fe201000.serial/driver"),
                 "../../../bus/amba/drivers/uart-pl011");
  FakeTree::Link(tree->Sys("class/tty/ttyAMA0/device"),
                 "../../../devices/platform/fe201000.serial");
  // A virtual console and the console: no device behind them.
  fs::create_directories(tree->Sys("class/tty/tty1"));
  FakeTree::File(tree->Sys("class/tty/console/dev"), "5:1");
}

// A name the tree's /dev gives: the ports are named where the tree has them.
std::string Dev(const FakeTree& tree, const std::string& name) { return tree.Dev(name).string(); }

std::vector<std::string> Names(const PortListing& listing) {
  std::vector<std::string> names;
  for (const PortInfo& port : listing.ports) names.push_back(port.name);
  return names;
}

TEST(PortListPosix, listsTheTtysWithAUartBehindThemMainboardThenUsbThenAcmThenTheRest) {
  FakeTree tree("order");
  Populate(&tree);
  PortListing listing;
  ListSystemPorts(tree.Roots(), &listing);
  // ttyS3 has no UART, tty1 and console no device; ttyUSB10 comes after ttyUSB2.
  std::vector<std::string> expected;
  for (const char* name :
       {"ttyS0", "ttyS1", "ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyAMA0"})
    expected.push_back(Dev(tree, name));
  EXPECT_EQ(Names(listing), expected);
  EXPECT_TRUE(listing.notes.empty()) << listing.notes.front();
}

TEST(PortListPosix, eachPortSaysItsDriverBreakUsbDeviceAndStableName) {
  struct Case {
    std::string name, label, driver;  // name and label below the tree's /dev
    BreakSupport breakSupport;
    uint16_t vendor, product;
    std::string serial, stableName;  // stableName below the tree's /dev, "" for none
  };
  const Case cases[] = {
      {"ttyS0", "ttyS0  serielle Schnittstelle (serial)", "serial", BreakSupport::Real, 0,
       0, "", ""},
      {"ttyS1", "ttyS1  serielle Schnittstelle (serial8250)", "serial8250",
       BreakSupport::Real, 0, 0, "", ""},
      {"ttyUSB0", "ttyUSB0  FT232R USB UART (ftdi_sio)", "ftdi_sio", BreakSupport::Real,
       0x0403, 0x6001, "A50285BI",
       "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
      {"ttyUSB1", "ttyUSB1  USB Serial (ch341-uart)", "ch341-uart", BreakSupport::Faked,
       0x1a86, 0x7523, "", ""},
      // Without a product string the ids stand in for it.
      {"ttyUSB2", "ttyUSB2  USB-Gerät 10c4:ea60 (cp210x)", "cp210x", BreakSupport::Real,
       0x10c4, 0xea60, "0001", ""},
      {"ttyUSB10", "ttyUSB10  USB-Serial Controller (pl2303)", "pl2303",
       BreakSupport::Real, 0x067b, 0x2303, "", ""},
      {"ttyACM0", "ttyACM0  Arduino Uno (cdc_acm)", "cdc_acm", BreakSupport::Unknown,
       0x2341, 0x0043, "8573432343035",
       "serial/by-id/usb-Arduino__www.arduino.cc__0043_8573432343035-if00"},
      {"ttyAMA0", "ttyAMA0  serielle Schnittstelle (uart-pl011)", "uart-pl011",
       BreakSupport::Unknown, 0, 0, "", ""},
  };
  FakeTree tree("details");
  Populate(&tree);
  PortListing listing;
  ListSystemPorts(tree.Roots(), &listing);
  ASSERT_EQ(listing.ports.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const PortInfo& port = listing.ports[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(port.name, Dev(tree, c.name));
    EXPECT_EQ(port.label, Dev(tree, c.label));
    EXPECT_EQ(port.name + "  " + port.description, Dev(tree, c.label));
    EXPECT_EQ(port.driver, c.driver);
    EXPECT_EQ(port.breakSupport, c.breakSupport);
    EXPECT_EQ(port.usbVendor, c.vendor);
    EXPECT_EQ(port.usbProduct, c.product);
    EXPECT_EQ(port.usbSerial, c.serial);
    EXPECT_EQ(port.stableName, c.stableName.empty() ? "" : Dev(tree, c.stableName));
    EXPECT_FALSE(port.bitbang);
  }
}

TEST(PortListPosix, aTreeThatCannotBeReadGivesANoteAndWhatCouldBeRead) {
  {
    SCOPED_TRACE("no sysfs at all");
    FakeTree tree("no-sys");
    PortListRoots roots = tree.Roots();
    roots.sys += "/missing";
    PortListing listing;
    ListSystemPorts(roots, &listing);
    EXPECT_TRUE(listing.ports.empty());
    ASSERT_EQ(listing.notes.size(), 1u);
    EXPECT_EQ(listing.notes[0],
              roots.sys + "/class/tty nicht lesbar: nicht vorhanden (No such file or directory)");
  }
  {
    SCOPED_TRACE("by-id is no folder");
    FakeTree tree("by-id-file");
    tree.UsbSerial("ttyUSB0", tree.UsbDevice("1-1", "0403", "6001", "FT232R USB UART", "A1"),
                   "ftdi_sio");
    FakeTree::File(tree.Dev("serial/by-id"), "");
    PortListing listing;
    ListSystemPorts(tree.Roots(), &listing);
    EXPECT_EQ(Names(listing), std::vector<std::string>{Dev(tree, "ttyUSB0")});
    ASSERT_EQ(listing.notes.size(), 1u);
    EXPECT_NE(listing.notes[0].find("serial/by-id nicht lesbar: nicht vorhanden (Not a directory)"),
              std::string::npos)
        << listing.notes[0];
  }
  {
    // No USB serial device has been plugged in since the start: udev has
    // made no by-id folder, which is no fault.
    SCOPED_TRACE("no by-id folder, no ports");
    FakeTree tree("empty");
    PortListing listing;
    ListSystemPorts(tree.Roots(), &listing);
    EXPECT_TRUE(listing.ports.empty());
    EXPECT_TRUE(listing.notes.empty());
  }
}

TEST(PortListPosix, aDeviceLinkThatLoopsOrLeadsNowhereIsNoPort) {
  FakeTree tree("broken");
  FakeTree::Link(tree.Sys("class/tty/ttyUSB0/device"), "../../../devices/gone/ttyUSB0");
  FakeTree::Link(tree.Sys("class/tty/ttyUSB1/device"), "../ttyUSB1/device");
  tree.UsbSerial("ttyUSB2", tree.UsbDevice("1-1", "0403", "6001", "FT232R USB UART", "A2"),
                 "ftdi_sio");
  PortListing listing;
  ListSystemPorts(tree.Roots(), &listing);
  EXPECT_EQ(Names(listing), std::vector<std::string>{Dev(tree, "ttyUSB2")});
}

}  // namespace
}  // namespace korvane
