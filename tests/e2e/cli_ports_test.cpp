// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli ports on a sysfs and /dev of our own (KORVANE_SYSFS_ROOT,
// KORVANE_DEV_ROOT) with the FT232R model's cables (KORVANE_FTDI_MODEL=1):
// one port a line, what an empty list says, and that nothing is opened or
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/run_cli.h"
#include "tests/support/fake_sysfs.h"

namespace korvane {
namespace {

using testing::CliRun;
using testing::FakeTree;

class CliPorts : public CliFixture {
 protected:
  // Always on the model: a real cable's USB device is never asked.
  CliRun Ports(const FakeTree& tree, const std::vector<std::string>& args = {"ports"},
               const std::string& devices = "", const std::string& sysRoot = "") {
    const PortListRoots roots = tree.Roots();
    return Run(args, {{"KORVANE_SYSFS_ROOT", sysRoot.empty() ? roots.sys : sysRoot},
                      {"KORVANE_DEV_ROOT", roots.dev},
                      {"KORVANE_FTDI_MODEL", "1"},
                      {"KORVANE_FTDI_MODEL_DEVICES", devices}});
  }

  // The machine the README's tables describe: a mainboard port, one that
  // is not there, an FTDI and a CH340 cable, an Arduino.
  static void Populate(FakeTree* tree) {
    tree->PnpUart("ttyS0", "00:00", "4");
    tree->LegacyUart("ttyS3", "0");
    tree->UsbSerial("ttyUSB0",
                    tree->UsbDevice("1-1", "0403", "6001", "FT232R USB UART", "A50285BI"),
                    "ftdi_sio");
    tree->ById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
    tree->UsbSerial("ttyUSB1", tree->UsbDevice("1-2", "1a86", "7523", "USB Serial", ""),
                    "ch341-uart");
    tree->Acm("ttyACM0", tree->UsbDevice("1-3", "2341", "0043", "Arduino Uno", "85734323"));
  }
};

TEST_F(CliPorts, printsOnePortALineWithItsNameFirstAndTheModelsCableLast) {
  FakeTree tree("cli-list");
  Populate(&tree);
  const CliRun run = Ports(tree);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The ports are named where the tree has them; the names line up.
  const std::string dev = tree.Roots().dev;
  const auto line = [&dev](const std::string& name, const std::string& rest) {
    const size_t width = (dev + "/ttyUSB0").size() + 2;
    return name + std::string(width - name.size(), ' ') + rest + "\n";
  };
  EXPECT_EQ(run.out,
            line(dev + "/ttyS0", "serielle Schnittstelle (serial); Break: ja") +
                line(dev + "/ttyUSB0",
                     "FT232R USB UART (ftdi_sio); Break: ja; fester Name: " + dev +
                         "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0") +
                line(dev + "/ttyUSB1",
                     "USB Serial (ch341-uart); Break: nein (nur nachgeahmt, SCK bleibt stehen)") +
                line(dev + "/ttyACM0", "Arduino Uno (cdc_acm); Break: unbekannt") +
                line("ftdi:KV000001", "FT232R KV000001, schnell (Bit-Bang)"));
  EXPECT_EQ(run.err, "");
  // Neither the simulated chip nor its file was started for this.
  EXPECT_FALSE(std::filesystem::exists(state_));

  // In English the names stay what --port takes.
  const CliRun english = Ports(tree, {"ports", "--lang", "en"}, "two");
  ASSERT_EQ(english.exitCode, 0) << english.err;
  for (const std::string& name : {dev + "/ttyS0 ", dev + "/ttyUSB0 ", dev + "/ttyUSB1 ",
                                  dev + "/ttyACM0 ", std::string("ftdi:KV000001 "),
                                  std::string("ftdi:KV000002 ")})
    EXPECT_NE(("\n" + english.out).find("\n" + name), std::string::npos)
        << name << " in\n"
        << english.out;
  EXPECT_EQ(english.out.find("ttyS3"), std::string::npos) << english.out;
}

TEST_F(CliPorts, anEmptyListSaysWhereToLookAndExitsZero) {
  struct Case {
    const char* what;
    bool missingRoot;
    const char* err;
  };
  const Case cases[] = {
      {"no ports", false, ""},
      {"no sysfs", true, "/class/tty nicht lesbar: nicht vorhanden (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTree tree(std::string("cli-empty-") + (c.missingRoot ? "missing" : "there"));
    const CliRun run = Ports(tree, {"ports"}, "none",
                             c.missingRoot ? tree.Roots().sys + "/missing" : std::string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Kein Port gefunden. Ist das Kabel angesteckt?", 0), 0u) << run.out;
    for (const char* hint : {"sudo dmesg | tail", "dialout", "sudo usermod -aG dialout $USER"})
      EXPECT_NE(run.out.find(hint), std::string::npos) << hint << " in\n" << run.out;
    if (*c.err == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind("Hinweis: ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
  }
  FakeTree tree("cli-empty-en");
  const CliRun english = Ports(tree, {"ports", "--lang=en"}, "none");
  EXPECT_EQ(english.exitCode, 0) << english.err;
  EXPECT_NE(english.out.find("dialout"), std::string::npos) << english.out;
}

TEST_F(CliPorts, takesNoOperandAndNoOptionOfAnotherCommand) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"ports", "COM3"}, "korvane-cli: ports nimmt kein Argument\n"},
      {{"ports", "--fast"}, "korvane-cli: --fast gilt nur für flash\n"},
  };
  FakeTree tree("cli-usage");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CliRun run = Ports(tree, c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace korvane
