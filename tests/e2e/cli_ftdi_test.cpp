// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli on an FT232R cable, played by our model of the cable in front
// of the simulated chip (KORVANE_FTDI_MODEL=1): whole commands through the
// real FTDI backend on both cable kinds, and the cable's faults with their
// words and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "image/hex.h"
#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/cli_ftdi_faults.h"
#include "tests/e2e/run_cli.h"

namespace korvane {
namespace {

using testing::CliRun;
using testing::ReadWhole;

class CliFtdi : public CliFixture {
 protected:
  // The model's settings on top of the simulation's; `cable` and `devices`
  // as KORVANE_FTDI_MODEL_CABLE and _DEVICES take them ("" for the default).
  CliRun RunOnModel(const std::vector<std::string>& args, const std::string& cable = "",
                    const std::string& devices = "", std::map<std::string, std::string> env = {}) {
    env.emplace("KORVANE_FTDI_MODEL", "1");
    env.emplace("KORVANE_FTDI_MODEL_CABLE", cable);
    env.emplace("KORVANE_FTDI_MODEL_DEVICES", devices);
    return Run(args, env);
  }

  bool FlashHolds(const std::string& binFixture) {
    const std::string out = dir_ + "/back.hex";
    std::remove(out.c_str());
    const CliRun read = RunOnModel({"read", out, "--port", port_}, cable_, devices_);
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const HexLoad back = HexLoadFile(out);
    EXPECT_TRUE(back.ok) << back.error;
    const std::string bin = ReadWhole(Fixture(binFixture));
    return back.ok && back.image->HighestAddress() + 1u == bin.size() &&
           std::equal(bin.begin(), bin.end(), back.image->Data().begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
  }

  std::string port_ = "ftdi", cable_, devices_;
};

// Every job on the RS-232 cable (the default, every line inverted) and on a
// TTL cable, named each way a cable can be named.
TEST_F(CliFtdi, flashReadFusesAndSignatureRunOnBothCableKinds) {
  struct Case {
    const char* port;
    const char* cable;
    const char* devices;
  };
  const Case cases[] = {
      {"ftdi", "", ""},
      {"ftdi,ttl", "ttl", ""},
      {"ftdi:KV000001", "rs232", ""},
      {"ftdi:1:7,ttl", "ttl", ""},
      {"ftdi:KV000002", "", "two"},  // one of two, by its serial number
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    state_ = dir_ + "/chip-" + std::to_string(n++) + ".bin";
    port_ = c.port;
    cable_ = c.cable;
    devices_ = c.devices;

    const CliRun flash =
        RunOnModel({"flash", Fixture("blink_2k.hex"), "--port", c.port}, c.cable, c.devices);
    ASSERT_EQ(flash.exitCode, 0) << flash.err;
    EXPECT_NE(flash.out.find("Geschrieben und geprüft:"), std::string::npos) << flash.out;
    EXPECT_NE(flash.err.find("hinter dem FT232R-Modell"), std::string::npos) << flash.err;
    EXPECT_EQ(flash.err.find("Warnung"), std::string::npos) << flash.err;
    EXPECT_TRUE(FlashHolds("blink_2k.bin"));
    // The result itself says which chip it was, and through what.
    const std::string model = " auf dem simulierten ATmega8 hinter dem FT232R-Modell\n";
    EXPECT_EQ(flash.out.substr(flash.out.size() - std::min(flash.out.size(), model.size())), model)
        << flash.out;
    const CliRun verify =
        RunOnModel({"verify", Fixture("blink_2k.hex"), "--port", c.port}, c.cable, c.devices);
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_NE(verify.out.find(model), std::string::npos) << verify.out;

    const CliRun fuses = RunOnModel({"fuses", "internal8", "--port", c.port}, c.cable, c.devices);
    ASSERT_EQ(fuses.exitCode, 0) << fuses.err;
    const CliRun sig = RunOnModel({"signature", "--port", c.port}, c.cable, c.devices);
    ASSERT_EQ(sig.exitCode, 0) << sig.err;
    EXPECT_NE(sig.out.find("Signatur:     1E 93 07 (ATmega8)"), std::string::npos) << sig.out;
    EXPECT_NE(sig.out.find("Fuse low:     A4"), std::string::npos) << sig.out;
  }
}

// After the internal 8 MHz preset the backend may clock the cable faster;
// the image still lands byte for byte.
TEST_F(CliFtdi, fastFlashAfterTheFastClockPresetLandsWhole) {
  ASSERT_EQ(RunOnModel({"fuses", "internal8", "--port", "ftdi"}).exitCode, 0);
  const CliRun flash =
      RunOnModel({"flash", "--fast", Fixture("toolchain_7k.hex"), "--port", "ftdi"});
  ASSERT_EQ(flash.exitCode, 0) << flash.err;
  EXPECT_EQ(flash.err.find("Warnung"), std::string::npos) << flash.err;
  EXPECT_TRUE(FlashHolds("toolchain_7k.bin"));
}

// KORVANE_COM<n> can name a cable, as the window's ports do.
TEST_F(CliFtdi, aComNameMappedToACableOpensIt) {
  const CliRun sig =
      RunOnModel({"signature", "--port", "COM3"}, "", "", {{"KORVANE_COM3", "ftdi:1:7"}});
  EXPECT_EQ(sig.exitCode, 0) << sig.err;
  EXPECT_NE(sig.out.find("(ATmega8)"), std::string::npos) << sig.out;
}

TEST_F(CliFtdi, cableFaultsEndWithTheirWordsAndExitAndNoDoneLine) {
  ASSERT_EQ(RunOnModel({"flash", Fixture("blink_2k.hex")}, "", "", {}).exitCode, 0)
      << "seeding the chip through sim";
  const std::string image = Fixture("code_8k.hex");
  const std::string out = dir_ + "/out.hex";
  std::vector<testing::CableFault> cases = testing::CableFaults(image, out);
  cases.push_back({"no permission",
                   {"flash", image, "--port", "ftdi"},
                   "",
                   "no-permission",
                   4,
                   {"/etc/udev/rules.d/60-korvane.rules"},
                   true});
  for (const testing::CableFault& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadWhole(state_);
    testing::ExpectFaultEnded(c, RunOnModel(c.args, c.cable, c.devices), before, state_, out);
  }
}

TEST_F(CliFtdi, misspeltModelSettingsAndPortNamesAreWrongCalls) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* says;
  };
  const Case cases[] = {
      {{"signature", "--port", "ftdi"},
       {{"KORVANE_FTDI_MODEL_DEVICES", "three"}},
       "KORVANE_FTDI_MODEL_DEVICES=three: erwartet one, none, two, not-r, no-permission oder "
       "busy"},
      {{"signature", "--port", "ftdi"},
       {{"KORVANE_FTDI_MODEL_CABLE", "ttl,pulled:x"}},
       "KORVANE_FTDI_MODEL_CABLE=ttl,pulled:x: erwartet"},
      {{"signature", "--port", "ftdi"},
       {{"KORVANE_FTDI_MODEL", "yes"}},
       "KORVANE_FTDI_MODEL=yes: erwartet 1 oder 0"},
      {{"signature", "--port", "ftdx"}, {}, "ftdi:SERIENNUMMER, ftdi:BUS:GERÄT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::map<std::string, std::string> env = c.env;
    env.emplace("KORVANE_FTDI_MODEL", "1");
    const CliRun run = Run(c.args, env);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// A slip in a cable's name is a wrong call, said precisely, before any cable
// is looked for; names at the edges of what USB numbers reach the cables.
TEST_F(CliFtdi, malformedCableNamesAreWrongCallsSaidBeforeAnyCableIsLookedFor) {
  struct Case {
    const char* port;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {"ftdi:", 2, "Portname „ftdi:“: nach „ftdi:“ fehlt die Seriennummer oder BUS:GERÄT"},
      {"ftdi:,ttl", 2, "nach „ftdi:“ fehlt die Seriennummer"},
      {"ftdi:1:", 2, "Portname „ftdi:1:“: GERÄT ist eine USB-Adresse von 1 bis 127"},
      {"ftdi:1:999", 2, "Portname „ftdi:1:999“: GERÄT ist eine USB-Adresse von 1 bis 127"},
      {"ftdi:1:128", 2, "GERÄT ist eine USB-Adresse von 1 bis 127"},
      {"ftdi:1:0", 2, "GERÄT ist eine USB-Adresse von 1 bis 127"},
      {"ftdi:1:x7", 2, "GERÄT ist eine USB-Adresse von 1 bis 127"},
      {"ftdi:1:7:1", 2, "GERÄT ist eine USB-Adresse von 1 bis 127"},
      {"ftdi::7", 2, "Portname „ftdi::7“: BUS ist eine Zahl von 1 bis 255"},
      {"ftdi:0:7", 2, "BUS ist eine Zahl von 1 bis 255"},
      {"ftdi:256:7", 2, "BUS ist eine Zahl von 1 bis 255"},
      {"ftdi:-1:7", 2, "BUS ist eine Zahl von 1 bis 255"},
      {"ftdi,foo", 2, "Portname „ftdi,foo“: unbekannte Angabe „foo“ (nur „ttl“)"},
      {"ftdi,", 2, "unbekannte Angabe „“ (nur „ttl“)"},
      {"ftdi:1:7,ttl,", 2, "unbekannte Angabe „“"},
      {"ftdi,ttl,ttl", 2, "Portname „ftdi,ttl,ttl“: „ttl“ darf nur einmal stehen"},
      // Well formed: the model has its cable at 1:7 and none elsewhere.
      {"ftdi:001:007", 0, ""},
      {"ftdi:1:127", 4, ""},
      {"ftdi:255:1", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    std::filesystem::remove(state_);
    for (const auto& [port, env] :
         {std::pair<std::string, std::map<std::string, std::string>>{c.port, {}},
          {"COM3", {{"KORVANE_COM3", c.port}}}}) {
      const CliRun run = RunOnModel({"signature", "--port", port}, "", "", env);
      EXPECT_EQ(run.exitCode, c.exitCode) << port << ": " << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      if (c.exitCode == 2) {
        EXPECT_FALSE(std::filesystem::exists(state_)) << port;
        EXPECT_EQ(run.err.find("lässt sich nicht öffnen"), std::string::npos) << run.err;
      }
    }
  }
}

}  // namespace
}  // namespace korvane
