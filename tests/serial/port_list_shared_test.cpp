// SPDX-License-Identifier: GPL-3.0-or-later
// What the port list is on every system: the listers backends register
// beside the system's ports (what PortList adds from them, replacing and
// dropping one, a test's scope taking its own away), the table of drivers
// and their break, and where the lister looks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "serial/port_list.h"
#include "serial/serial.h"
#include "tests/support/environment.h"
#include "tests/support/registry_scope.h"

namespace korvane {
namespace {

class PortListers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing there: on Linux a note and no ports; Windows ignores the roots.
    roots_.sys = ::testing::TempDir() + "korvane-no-sysfs-here";
    roots_.dev = ::testing::TempDir() + "korvane-no-dev-here";
    system_ = PortList(roots_);
  }

  static PortLister Adding(std::vector<std::string> names, std::string note = "") {
    return [names, note](PortListing* listing) {
      for (const std::string& name : names) {
        PortInfo port;
        port.name = name;
        listing->ports.push_back(port);
      }
      if (!note.empty()) listing->notes.push_back(note);
    };
  }

  // What PortList adds to the system's own ports and notes.
  std::vector<std::string> Added() const {
    const PortListing listing = PortList(roots_);
    std::vector<std::string> added;
    EXPECT_GE(listing.ports.size(), system_.ports.size());
    for (size_t i = 0; i < listing.ports.size(); ++i) {
      if (i < system_.ports.size()) {
        EXPECT_EQ(listing.ports[i].name, system_.ports[i].name) << "the system's come first";
      } else {
        added.push_back(listing.ports[i].name);
      }
    }
    for (size_t i = system_.notes.size(); i < listing.notes.size(); ++i)
      added.push_back("note: " + listing.notes[i]);
    return added;
  }

  PortListRoots roots_;
  PortListing system_;
  testing::RegistryScope registry;
};

using Names = std::vector<std::string>;

TEST_F(PortListers, eachListersPortsFollowTheSystemsUntilItIsReplacedOrDropped) {
  registry.Lister("ftdi", Adding({"ftdi:A1", "ftdi:A2"}, "one cable could not be read"));
  registry.Lister("other", Adding({"other:1"}));
  EXPECT_EQ(Added(), (Names{"ftdi:A1", "ftdi:A2", "other:1", "note: one cable could not be read"}));

  registry.Lister("ftdi", Adding({"ftdi:B1"}));
  EXPECT_EQ(Added(), (Names{"ftdi:B1", "other:1"}));

  PortUnregisterLister("ftdi");
  PortUnregisterLister("never registered");
  EXPECT_EQ(Added(), (Names{"other:1"}));
}

// What a test registers, it registers for its own scope.
TEST_F(PortListers, scopeEndForgetsItsListers) {
  {
    testing::RegistryScope scope;
    scope.Lister("ftdi", Adding({"ftdi:A1"}));
    scope.Lister("other", Adding({"other:1"}));
    ASSERT_EQ(Added(), (Names{"ftdi:A1", "other:1"}));
  }
  EXPECT_EQ(Added(), Names{});
}

TEST_F(PortListers, aListerMayDropItselfAndOthersWhileTheListIsMade) {
  registry.Lister("a", [](PortListing* listing) {
    PortUnregisterLister("a");
    PortUnregisterLister("b");
    PortInfo port;
    port.name = "a:1";
    listing->ports.push_back(port);
  });
  registry.Lister("b", Adding({"b:1"}));
  // The listers of this call all run; the next call has none.
  EXPECT_EQ(Added(), (Names{"a:1", "b:1"}));
  EXPECT_EQ(Added(), Names{});
}

// The README's table of drivers, and Windows' services for the same chips.
TEST(PortBreak, theDriversThatMakeARealBreakAndTheOneThatFakesIt) {
  struct Case {
    const char* driver;
    BreakSupport support;
  };
  const Case cases[] = {
      {"ftdi_sio", BreakSupport::Real},   {"pl2303", BreakSupport::Real},
      {"cp210x", BreakSupport::Real},     {"serial", BreakSupport::Real},
      {"serial8250", BreakSupport::Real}, {"ch341-uart", BreakSupport::Faked},
      {"ch341", BreakSupport::Faked},     {"cdc_acm", BreakSupport::Unknown},
      {"", BreakSupport::Unknown},        {"ftdi_sio2", BreakSupport::Unknown},
      {"FTDIBUS", BreakSupport::Real},    {"FTSER2K", BreakSupport::Real},
      {"Serial", BreakSupport::Real},     {"Silabser", BreakSupport::Real},
      {"usbser", BreakSupport::Unknown},  {"CH341SER_A64", BreakSupport::Unknown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BreakSupportOfDriver(c.driver), c.support) << "driver \"" << c.driver << "\"";
}

TEST(PortListRootsFromEnvironment, theVariablesNameTheFoldersAndEmptyOnesAreNotThere) {
  struct Case {
    std::optional<std::string> sys, dev;
    const char* wantSys;
    const char* wantDev;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "/sys", "/dev"},
      {"/tmp/tree/sys", "/tmp/tree/dev", "/tmp/tree/sys", "/tmp/tree/dev"},
      {"/tmp/tree/sys", std::nullopt, "/tmp/tree/sys", "/dev"},
      {"", "", "/sys", "/dev"},
  };
  for (const Case& c : cases) {
    testing::ScopedVariable sys("KORVANE_SYSFS_ROOT", c.sys);
    testing::ScopedVariable dev("KORVANE_DEV_ROOT", c.dev);
    const PortListRoots roots = DefaultPortListRoots();
    EXPECT_EQ(roots.sys, c.wantSys);
    EXPECT_EQ(roots.dev, c.wantDev);
  }
}

}  // namespace
}  // namespace korvane
