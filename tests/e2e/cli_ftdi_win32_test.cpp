// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli.exe on an FT232R cable through FTDI's D2XX library, as a
// Windows user runs it: a copy of the program in a folder with our stand-in
// ftd2xx.dll beside it (the cable model and the chip, on real time, as the
// program's own clock is), and the build's own copy, which has none there.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/hex.h"
#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/cli_ftdi_faults.h"
#include "tests/e2e/run_cli.h"
#include "tests/e2e/run_cli_win32.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::ReadWhole;

class CliOverD2xx : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    bin_ = Folder("bin", KORVANE_D2XX_STANDIN);
  }

  // korvane-cli.exe copied into a folder of dir_ with `library` beside it
  // as ftd2xx.dll; the copy's path.
  std::string Folder(const std::string& name, const std::string& library) {
    const fs::path folder = fs::path(dir_) / name;
    fs::create_directories(folder);
    fs::copy_file(KORVANE_CLI, folder / "korvane-cli.exe");
    fs::copy_file(library, folder / "ftd2xx.dll");
    return (folder / "korvane-cli.exe").string();
  }

  // The copy beside the stand-in, with the model's settings as
  // KORVANE_FTDI_MODEL_CABLE and _DEVICES take them ("" the default), and
  // without the switch that would put the model inside korvane-cli.
  CliRun RunOverStandIn(const std::vector<std::string>& args, const std::string& cable = "",
                        const std::string& devices = "") {
    return testing::RunCliAt(bin_, args,
                             {{"KORVANE_FTDI_MODEL", ""},
                              {"KORVANE_FTDI_MODEL_CABLE", cable},
                              {"KORVANE_FTDI_MODEL_DEVICES", devices},
                              {"KORVANE_SIM_STATE", state_},
                              {"KORVANE_SIM_CLOCK", "real"},
                              {"KORVANE_SIM_PART", ""}});
  }

  // What the stand-in says the run left: "running", "violations", "transfers" ...
  std::map<std::string, int64_t> Report() {
    std::map<std::string, int64_t> report;
    std::istringstream lines(ReadWhole(state_ + ".standin"));
    std::string name;
    int64_t value = 0;
    while (lines >> name >> value) report[name] = value;
    return report;
  }

  // Reads the chip back through the cable and compares it with `hex`.
  void ExpectFlashHolds(const std::string& hex, const std::string& port, const std::string& cable) {
    const HexLoad load = HexLoadFile(hex);
    ASSERT_TRUE(load.ok);
    const std::vector<uint8_t> written(
        load.image->Data().begin(), load.image->Data().begin() + load.image->HighestAddress() + 1);
    const std::string back = dir_ + "/back.hex";
    std::remove(back.c_str());
    const CliRun read = RunOverStandIn({"read", back, "--port", port}, cable);
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const HexLoad loaded = HexLoadFile(back);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // What the read-back leaves out reads as erased.
    EXPECT_TRUE(std::equal(written.begin(), written.end(), loaded.image->Data().begin()));
  }

  std::string bin_;
};

TEST_F(CliOverD2xx, flashReadAndFusesRunOnBothCableKindsAndLeaveTheTargetRunning) {
  struct Case {
    const char* port;
    const char* cable;
  };
  const Case cases[] = {{"ftdi", ""}, {"ftdi,ttl", "ttl"}, {"ftdi:KV000001", "rs232"}};
  const std::string blink = std::string(KORVANE_EXAMPLES) + "/blink.hex";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    state_ = dir_ + "/chip-" + std::to_string(n++) + ".bin";
    const CliRun flash = RunOverStandIn({"flash", blink, "--port", c.port}, c.cable);
    ASSERT_EQ(flash.exitCode, 0) << flash.err;
    EXPECT_NE(flash.out.find("Geschrieben und geprüft:"), std::string::npos) << flash.out;
    EXPECT_EQ(flash.err.find("Warnung"), std::string::npos) << flash.err;
    std::map<std::string, int64_t> report = Report();
    EXPECT_EQ(report["running"], 1);
    EXPECT_EQ(report["violations"], 0);
    ExpectFlashHolds(blink, c.port, c.cable);

    const CliRun fuses = RunOverStandIn({"fuses", "internal8", "--port", c.port}, c.cable);
    ASSERT_EQ(fuses.exitCode, 0) << fuses.err;
    const CliRun sig = RunOverStandIn({"signature", "--port", c.port}, c.cable);
    ASSERT_EQ(sig.exitCode, 0) << sig.err;
    EXPECT_NE(sig.out.find("Signatur:     1E 93 07 (ATmega8)"), std::string::npos) << sig.out;
    EXPECT_NE(sig.out.find("Fuse low:     A4"), std::string::npos) << sig.out;
    EXPECT_EQ(Report()["running"], 1);
  }
}

TEST_F(CliOverD2xx, anEightKilobyteImageIsWrittenAndVerifiedInRealTime) {
  const std::string image = Fixture("code_8k.hex");
  const CliRun flash = RunOverStandIn({"flash", image, "--port", "ftdi"});
  ASSERT_EQ(flash.exitCode, 0) << flash.err;
  std::map<std::string, int64_t> report = Report();
  std::printf(
      "korvane-cli.exe flash code_8k.hex --port ftdi: %.2f s wall time, %.2f s of it "
      "on the cable's clock; %lld transfers, %.3f per flash byte\n",
      flash.seconds, static_cast<double>(report["ns"]) / 1e9,
      static_cast<long long>(report["transfers"]),
      static_cast<double>(report["transfers"]) / 8192.0);
  EXPECT_EQ(report["running"], 1);
  EXPECT_EQ(report["violations"], 0);
  ExpectFlashHolds(image, "ftdi", "");
}

TEST_F(CliOverD2xx, cableFaultsEndWithTheirWordsAndExitAsOnLinux) {
  const std::string image = Fixture("code_8k.hex");
  const std::string out = dir_ + "/out.hex";
  ASSERT_EQ(RunOverStandIn({"flash", Fixture("blink_2k.hex"), "--port", "ftdi"}).exitCode, 0);
  for (const testing::CableFault& c : testing::CableFaults(image, out)) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadWhole(state_);
    testing::ExpectFaultEnded(c, RunOverStandIn(c.args, c.cable, c.devices), before, state_, out);
    // A cable that was opened lets the target run, unless it was taken for
    // the other kind, whose RESET level is the opposite.
    const std::string port = *(std::find(c.args.begin(), c.args.end(), "--port") + 1);
    const bool opened = c.exitCode != 4 || std::string(c.devices) == "not-r";
    const bool wrongKind =
        (port.find(",ttl") != std::string::npos) != (std::string(c.cable).rfind("ttl", 0) == 0);
    if (opened && !wrongKind) {
      EXPECT_EQ(Report()["running"], 1);
    }
  }
}

// Without FTDI's driver the user is told to install it, whatever the
// cable's name; a library that lacks a call is named with the call.
TEST_F(CliOverD2xx, aMissingOrIncompleteLibrarySaysWhatToInstall) {
  const std::string incomplete = Folder("incomplete", KORVANE_D2XX_INCOMPLETE);
  struct Case {
    std::string program;
    const char* port;
    std::string says;
  };
  const std::string missing =
      ": FTDI-Treiber nicht gefunden (ftd2xx.dll fehlt): den Windows-Treiber für FTDI-Kabel "
      "installieren\n";
  const Case cases[] = {
      {KORVANE_CLI, "ftdi", missing},
      {KORVANE_CLI, "ftdi:KV000001,ttl", missing},
      {KORVANE_CLI, "COM4", missing},
      {incomplete, "ftdi",
       ": FTDI-Treiber unvollständig: FT_OpenEx fehlt in " +
           (fs::path(incomplete).parent_path() / "ftd2xx.dll").string() +
           "; den Windows-Treiber für FTDI-Kabel neu installieren\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.port);
    const CliRun run = testing::RunCliAt(
        c.program, {"signature", "--port", c.port},
        {{"KORVANE_COM4", "ftdi:1:1"}, {"KORVANE_FTDI_MODEL", ""}, {"KORVANE_SIM_STATE", state_}});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// `ports` lists the COM ports the registry names and the cables FTDI's
// library finds; without the library the COM ports still, and a note why no
// cable was looked for.
TEST_F(CliOverD2xx, portsListsTheRegistrysComPortsAndTheCablesTheLibraryFinds) {
  HKEY key = nullptr;
  const LONG created = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0,
                                       nullptr, REG_OPTION_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                                       &key, nullptr);
  if (created == ERROR_ACCESS_DENIED) GTEST_SKIP() << "HKLM is not writable for this user";
  ASSERT_EQ(created, ERROR_SUCCESS);
  const std::wstring device = L"\\Device\\KorvaneCliTest";
  const std::wstring com = L"COM28";
  ASSERT_EQ(RegSetValueExW(key, device.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com.c_str()),
                           static_cast<DWORD>((com.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const auto lineOf = [](const std::string& out, const std::string& start) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(start, 0) == 0) return line;
    return std::string();
  };

  const CliRun withLibrary = RunOverStandIn({"ports"});
  const CliRun without = testing::RunCliAt(KORVANE_CLI, {"ports"}, {{"KORVANE_FTDI_MODEL", ""}});
  RegDeleteValueW(key, device.c_str());
  RegCloseKey(key);

  EXPECT_EQ(withLibrary.exitCode, 0) << withLibrary.err;
  EXPECT_NE(lineOf(withLibrary.out, "COM28 ").find("serielle Schnittstelle"), std::string::npos)
      << withLibrary.out;
  EXPECT_NE(lineOf(withLibrary.out, "ftdi:KV000001 ").find("schnell (Bit-Bang)"),
            std::string::npos)
      << withLibrary.out;
  EXPECT_EQ(without.exitCode, 0) << without.err;
  EXPECT_NE(lineOf(without.out, "COM28 "), "") << without.out;
  EXPECT_EQ(lineOf(without.out, "ftdi:"), "") << without.out;
  EXPECT_NE(without.err.find("FTDI-Treiber nicht gefunden (ftd2xx.dll fehlt)"), std::string::npos)
      << without.err;
}

}  // namespace
}  // namespace korvane
