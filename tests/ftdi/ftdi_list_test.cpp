// SPDX-License-Identifier: GPL-3.0-or-later
// FT232R cables in the port list: each as the name the ftdi backend opens,
// what it says of a cable that cannot be had, and the model's cables in
// PortList while the model is installed.
#include "ftdi/ftdi_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ftdi/ft232r_model.h"
#include "serial/port_list.h"
#include "serial/serial.h"

namespace korvane {
namespace {

using ftdi::DeviceInfo;
using ftdi::UsbResult;

// A seam that only lists, for what the model does not play: a COM port, a
// cable in use, a failing library.
class ListingOnly final : public ftdi::Usb {
 public:
  // The default result has code 0, so a test that passes only devices gets a listing that
  // succeeds.
  ListingOnly(std::vector<DeviceInfo> devices, UsbResult result = {0, "", 0})
      : devices_(std::move(devices)), result_(std::move(result)) {}
  // Overwrites the caller's vector instead of appending to it. When the result is a failure the
  // devices are withheld, even if the test supplied some.
  UsbResult List(std::vector<DeviceInfo>* devices) override {
    *devices = result_.Ok() ? devices_ : std::vector<DeviceInfo>{};
    return result_;
  }
  // From here on, a call that would open, configure or drive a cable fails with code -1, so a
  // listing that came to depend on one would not get it.
  UsbResult OpenBusAddr(int, int) override { return Refused(); }
  ftdi::ChipType Type() override { return ftdi::ChipType::Unknown; }
  UsbResult SetBitmode(uint8_t, ftdi::Mode) override { return Refused(); }
  UsbResult SetBaudrate(int) override { return Refused(); }
  UsbResult SetLatencyTimer(uint8_t) override { return Refused(); }
  UsbResult Write(const uint8_t*, size_t) override { return Refused(); }
  UsbResult Read(uint8_t*, size_t) override { return Refused(); }
  UsbResult SubmitWrite(const uint8_t*, size_t, uint64_t*) override { return Refused(); }
  UsbResult SubmitRead(uint8_t*, size_t, uint64_t*) override { return Refused(); }
  UsbResult Finish(uint64_t) override { return Refused(); }
  UsbResult PurgeInput() override { return Refused(); }
  UsbResult PurgeOutput() override { return Refused(); }
  UsbResult SetLineProperty8N1(ftdi::BreakState) override { return Refused(); }
  UsbResult SetRts(bool) override { return Refused(); }
  UsbResult SetDtr(bool) override { return Refused(); }
  UsbResult PollModemStatus(uint16_t*) override { return Refused(); }
  // Succeeds because nothing was ever opened, so there is nothing to release.
  UsbResult Close() override { return {0, "", 0}; }

 private:
  static UsbResult Refused() { return {-1, "not in this test", 0}; }
  std::vector<DeviceInfo> devices_;
  UsbResult result_;
};

// Leaves noPermission, inUse and comPort as DeviceInfo initialises them; the cases below set them
// where they matter.
DeviceInfo Cable(const std::string& serial, int bus, int address) {
  DeviceInfo device;
  device.serial = serial;
  device.bus = bus;
  device.address = address;
  device.description = "FT232R USB UART";
  return device;
}

TEST(FtdiList, eachCableIsNamedAsTheBackendOpensItAndSaysWhatStandsInTheWay) {
  // With an empty serial number the name has to fall back to bus and address, giving ftdi:3:12.
  DeviceInfo noPermission = Cable("", 3, 12);
  noPermission.noPermission = true;
  DeviceInfo inUse = Cable("A5XK3RJT", 1, 4);
  inUse.inUse = true;
  inUse.comPort = 7;
  DeviceInfo withCom = Cable("A50285BI", 1, 5);
  withCom.comPort = 12;
  struct Case {
    std::vector<DeviceInfo> devices;
    std::vector<std::string> names, labels;
  };
  // Names and labels are expected in the order of the devices. A cable that cannot be opened is
  // still listed, with the reason at the end of its label. Where two cables share a serial number,
  // both lose it, not just the second: A50285BI at addresses 7 and 8 gives ftdi:1:7 and ftdi:1:8.
  const Case cases[] = {
      {{Cable("A50285BI", 1, 7)}, {"ftdi:A50285BI"}, {"FT232R A50285BI, schnell (Bit-Bang)"}},
      {{noPermission},
       {"ftdi:3:12"},
       {"FT232R Bus 3, Gerät 12, schnell (Bit-Bang), aber keine Berechtigung dafür"}},
      {{inUse, withCom},
       {"ftdi:A5XK3RJT", "ftdi:A50285BI"},
       {"FT232R A5XK3RJT (COM7), schnell (Bit-Bang), aber belegt: ein anderes Programm hält es",
        "FT232R A50285BI (COM12), schnell (Bit-Bang)"}},
      // Clones that share a serial number, and one that the port name's
      // syntax cannot carry, go by bus and address.
      {{Cable("A50285BI", 1, 7), Cable("A50285BI", 1, 8), Cable("AB:1", 2, 3)},
       {"ftdi:1:7", "ftdi:1:8", "ftdi:2:3"},
       {"FT232R Bus 1, Gerät 7, schnell (Bit-Bang)", "FT232R Bus 1, Gerät 8, schnell (Bit-Bang)",
        "FT232R Bus 2, Gerät 3, schnell (Bit-Bang)"}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    // The last case has no names, so names[0] must not be read there.
    SCOPED_TRACE(c.names.empty() ? "none" : c.names[0]);
    ListingOnly usb(c.devices);
    PortListing listing;
    ftdi::ListFtdiCables(usb, &listing);
    // Neither a blocked cable nor an empty list counts as a failed search, so no note is due.
    EXPECT_TRUE(listing.notes.empty());
    // Whole lists are compared after the loop, so a missing, extra or reordered port fails the
    // case as well as a wrong text.
    std::vector<std::string> names, labels;
    for (const PortInfo& port : listing.ports) {
      names.push_back(port.name);
      labels.push_back(port.label);
      EXPECT_EQ(port.description, port.label);
      EXPECT_TRUE(port.bitbang);
      EXPECT_EQ(port.breakSupport, BreakSupport::Real);
      EXPECT_EQ(port.usbVendor, 0x0403);
      EXPECT_EQ(port.usbProduct, 0x6001);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(labels, c.labels);
  }
}

// The seam is given a cable along with the failure, but List hands out none, so ports stays empty.
// The library's text follows a fixed prefix in the single note.
TEST(FtdiList, aLibraryThatCannotListGivesItsTextAsANote) {
  ListingOnly usb({Cable("A50285BI", 1, 7)}, {-1, "ftd2xx.dll fehlt", 0});
  PortListing listing;
  ftdi::ListFtdiCables(usb, &listing);
  EXPECT_TRUE(listing.ports.empty());
  EXPECT_EQ(listing.notes,
            std::vector<std::string>{"FT232R-Kabel nicht gesucht: ftd2xx.dll fehlt"});
}

// The installed model is state shared by the whole process, so TearDown removes it even when a
// test stops early. The test below also uninstalls it itself, so a second UninstallModel has to be
// harmless.
class FtdiListModel : public ::testing::Test {
 protected:
  void TearDown() override { ftdi::UninstallModel(); }
  // The bit-bang ports PortList has, beside whatever the system lists (here
  // nothing on Linux: its folders are not there).
  static std::vector<std::string> Cables() {
    const PortListRoots nowhere{::testing::TempDir() + "korvane-no-sysfs",
                                ::testing::TempDir() + "korvane-no-dev"};
    std::vector<std::string> names;
    // Only bit-bang ports are kept, so ordinary serial ports of the machine running the test do
    // not disturb the comparison.
    for (const PortInfo& port : PortList(nowhere).ports)
      if (port.bitbang) names.push_back(port.name);
    return names;
  }
};

TEST_F(FtdiListModel, theInstalledModelsCablesAreInThePortListUntilItIsUninstalled) {
  using Names = std::vector<std::string>;
  ftdi::ModelOptions two;
  ftdi::ModelDevice second;
  // The serial number must differ from the default device's KV000001, or both cables would be
  // named by bus and address.
  second.serial = "KV000002";
  second.address = 8;
  two.devices = {ftdi::ModelDevice{}, second};
  ftdi::InstallModel(two);
  // The inner parentheses keep the preprocessor from splitting the braced list at its comma into
  // two macro arguments.
  EXPECT_EQ(Cables(), (Names{"ftdi:KV000001", "ftdi:KV000002"}));

  ftdi::ModelOptions none;
  // Default options already hold one device, so it has to be cleared to get a model without
  // cables.
  none.devices.clear();
  // Installs over the previous model with no uninstall between, so the two earlier cables must
  // disappear from the list.
  ftdi::InstallModel(none);
  EXPECT_EQ(Cables(), Names{});

  ftdi::InstallModel();
  EXPECT_EQ(Cables(), Names{"ftdi:KV000001"});
  ftdi::UninstallModel();
  EXPECT_EQ(Cables(), Names{});
}

}  // namespace
}  // namespace korvane
