// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli as Windows users meet it: in a console, whose code page is
// not UTF-8, and with its chip kept under %LOCALAPPDATA%.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/e2e/run_cli.h"
#include "tests/e2e/run_cli_win32.h"
#include "tests/support/console_win32.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;

class CliOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "korvane-windows-" + std::to_string(testing::ProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(started_, ec);
    fs::remove_all(dir_, ec);
  }

  std::string dir_;
  fs::path started_ = fs::current_path();
};

TEST_F(CliOnWindows, consoleShowsTheGermanTextsAsTheirCharacters) {
  if (!testing::HaveConsole()) {
    testing::RunThisTestInAConsole();
    return;
  }
  // What a console shows of korvane-cli's output, one row per line.
  const auto shown = [](const std::vector<std::string>& args, int* exitCode) {
    const HANDLE console = testing::NewScreenBuffer();
    EXPECT_NE(console, INVALID_HANDLE_VALUE);
    *exitCode = testing::RunCliWritingTo(console, args, {});
    std::vector<std::wstring> rows = testing::ScreenRows(console);
    CloseHandle(console);
    return rows;
  };
  const auto has = [](const std::vector<std::wstring>& rows, const std::wstring& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  };
  int exitCode = -1;
  const std::vector<std::wstring> help = shown({"--help"}, &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(has(help,
                  L"  flash DATEI.hex          Flash l\u00f6schen, Datei schreiben und "
                  L"zur\u00fccklesen"))
      << ::testing::PrintToString(help);
  EXPECT_TRUE(has(help, L"COM<n> ist die COM-Schnittstelle \\\\.\\COM<n> des Systems, au\u00dfer"))
      << ::testing::PrintToString(help);
  // stderr too, with a path of the user's in it.
  const std::vector<std::wstring> missing =
      shown({"flash", "C:\\Kein Ordner\\fehlt.hex"}, &exitCode);
  EXPECT_EQ(exitCode, 3);
  EXPECT_TRUE(has(missing,
                  L"korvane-cli: Datei l\u00e4sst sich nicht \u00f6ffnen: "
                  L"C:\\Kein Ordner\\fehlt.hex (Chip nicht ber\u00fchrt)"))
      << ::testing::PrintToString(missing);
}

TEST_F(CliOnWindows, chipIsKeptUnderLocalAppDataInAFolderMadeForIt) {
  const std::string local = dir_ + "\\Benutzer\\AppData\\Local";
  const std::map<std::string, std::string> env = {
      {"KORVANE_SIM_STATE", ""}, {"LOCALAPPDATA", local}, {"KORVANE_SIM_CLOCK", "virtual"}};
  const CliRun fuses = testing::RunCli({"fuses", "internal8"}, env);
  ASSERT_EQ(fuses.exitCode, 0) << fuses.err;
  const std::string file = local + "\\Korvane\\sim-atmega8.bin";
  EXPECT_NE(fuses.err.find("Zustand in " + file + "\n"), std::string::npos) << fuses.err;
  EXPECT_TRUE(fs::is_regular_file(file));
  // The next command finds the same chip there.
  const CliRun signature = testing::RunCli({"signature"}, env);
  EXPECT_EQ(signature.exitCode, 0) << signature.err;
  EXPECT_NE(signature.out.find("Fuse low:     A4"), std::string::npos)
      << signature.out << signature.err;
}

TEST_F(CliOnWindows, withoutLocalAppDataItSaysSoAndLeavesTheWorkingFolderAlone) {
  fs::current_path(dir_);
  const CliRun run = testing::RunCli(
      {"signature"},
      {{"KORVANE_SIM_STATE", ""}, {"LOCALAPPDATA", ""}, {"KORVANE_SIM_CLOCK", "virtual"}});
  EXPECT_EQ(run.exitCode, 7) << run.err;
  EXPECT_NE(
      run.err.find("korvane-cli: Zustandsdatei des simulierten Chips nicht nutzbar: kein Ordner "
                   "für die Zustandsdatei: LOCALAPPDATA ist nicht gesetzt"),
      std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace korvane
