// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli end to end against the simulated chip, which keeps its state in
// a file between commands exactly as for a user.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "cli/help.h"
#include "image/hex.h"
#include "isp/messages.h"
#include "serial/platform.h"
#include "sim/chip_file.h"
#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/run_cli.h"
#include "tests/support/hex_text.h"

namespace korvane {
namespace {

using testing::CliRun;
using testing::ReadWhole;

using Cli = CliFixture;

TEST_F(Cli, flashThenReadGivesBackTheSameBytes) {
  const CliRun flash = Run({"flash", Fixture("toolchain_7k.hex")});
  ASSERT_EQ(flash.exitCode, 0) << flash.err;
  EXPECT_NE(flash.out.find("Geschrieben und geprüft: 110 Seiten"), std::string::npos) << flash.out;
  EXPECT_NE(flash.err.find("simulierter ATmega8"), std::string::npos);
  // Not a terminal: plain progress lines, a few per phase, ending at the last page.
  EXPECT_NE(flash.err.find("Schreiben: 110/110 Seiten\n"), std::string::npos) << flash.err;
  EXPECT_NE(flash.err.find("Prüfen: 110/110 Seiten\n"), std::string::npos) << flash.err;

  const std::string out = dir_ + "/back.hex";
  const CliRun read = Run({"read", out});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  const HexLoad back = HexLoadFile(out);
  ASSERT_TRUE(back.ok) << back.error;
  const std::string bin = ReadWhole(Fixture("toolchain_7k.bin"));
  EXPECT_EQ(back.image->HighestAddress() + 1u, bin.size());  // trailing erased bytes left out
  EXPECT_TRUE(std::equal(bin.begin(), bin.end(), back.image->Data().begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

TEST_F(Cli, fastFlashLandsByteForByteWithoutTimingViolations) {
  // Real-time simulation, so the shortened waits meet the chip's clock.
  const CliRun flash = Run({"flash", "--fast", Fixture("blink_2k.hex")}, {{"KORVANE_SIM_CLOCK", "real"}});
  ASSERT_EQ(flash.exitCode, 0) << flash.err;
  EXPECT_EQ(flash.err.find("Warnung"), std::string::npos) << flash.err;
  const std::string out = dir_ + "/back.hex";
  ASSERT_EQ(Run({"read", out}).exitCode, 0);
  const HexLoad back = HexLoadFile(out);
  ASSERT_TRUE(back.ok) << back.error;
  const std::string bin = ReadWhole(Fixture("blink_2k.bin"));
  EXPECT_TRUE(std::equal(bin.begin(), bin.end(), back.image->Data().begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  EXPECT_EQ(Run({"read", out, "--fast"}).exitCode, 2);  // --fast is for flash only
}

TEST_F(Cli, rejectedFilesExitWithTheirLineAndLeaveTheChipUntouched) {
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  const std::string before = ReadWhole(state_);
  struct Case { const char* file; const char* says; };
  // outside_flash.hex fits the image but not the ATmega8: refused by the
  // job, before the erase.
  for (const Case c : {Case{"bad_checksum.hex", "Zeile "}, Case{"bad_char.hex", "Zeile "},
                       Case{"short_line.hex", "Zeile "}, Case{"unknown_type.hex", "Zeile "},
                       Case{"outside_flash.hex", "ATmega8"}, Case{"no_end.hex", "Endsatz"},
                       Case{"missing.hex", "lässt sich nicht öffnen"}}) {
    const CliRun run = Run({"flash", Fixture(c.file)});
    EXPECT_EQ(run.exitCode, 3) << c.file;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.file << ": " << run.err;
    EXPECT_EQ(ReadWhole(state_), before) << c.file;
  }
}

TEST_F(Cli, missingDeviceFailsFast) {
  const CliRun run = Run({"signature", "--port", dir_ + "/no-such-device"});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("lässt sich nicht öffnen"), std::string::npos) << run.err;
  EXPECT_LT(run.seconds, 2.0);
}

TEST_F(Cli, chipFaultsGiveTheirOwnExitAndWords) {
  struct Case {
    std::vector<std::string> args;
    const char* fault;
    int exitCode;
    const char* says;
  };
  const Case cases[] = {
      {{"flash", Fixture("blink_2k.hex")}, "unplugged", 5, "antwortet nicht"},
      {{"signature"}, "nosupply", 5, "antwortet nicht"},
      {{"fuses", "internal8"}, "unplugged", 5, "antwortet nicht"},
      {{"flash", Fixture("blink_2k.hex")}, "failing-writes", 6, "Adresse 0x0000"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args, {{"KORVANE_SIM_FAULT", c.fault}});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.fault << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.fault << ": " << run.err;
  }
}

TEST_F(Cli, fusePresetsLandAndSignatureShowsThem) {
  struct Case { const char* preset; const char* low; };
  for (const Case c : {Case{"internal8", "A4"}, Case{"crystal", "BF"}}) {
    const CliRun fuses = Run({"fuses", c.preset});
    ASSERT_EQ(fuses.exitCode, 0) << fuses.err;
    const CliRun sig = Run({"signature"});
    ASSERT_EQ(sig.exitCode, 0) << sig.err;
    EXPECT_NE(sig.out.find("Signatur:     1E 93 07 (ATmega8)"), std::string::npos) << sig.out;
    EXPECT_NE(sig.out.find(std::string("Fuse low:     ") + c.low), std::string::npos) << sig.out;
    EXPECT_NE(sig.out.find("Fuse high:    DF"), std::string::npos) << sig.out;
  }
}

TEST_F(Cli, chipOfNoKnownPartIsShownAsUnknown) {
  const CliRun sig = Run({"signature"}, {{"KORVANE_SIM_FAULT", "other-signature"}});
  EXPECT_EQ(sig.exitCode, 0) << sig.err;
  EXPECT_NE(sig.out.find("Signatur:     1E 97 02 (unbekannter Chip)"), std::string::npos)
      << sig.out;
  // Asked for a part, the same chip is refused.
  const CliRun asked =
      Run({"signature", "--part", "m8"}, {{"KORVANE_SIM_FAULT", "other-signature"}});
  EXPECT_EQ(asked.exitCode, 8) << asked.err;
  EXPECT_NE(asked.err.find("Signatur 1E 97 02"), std::string::npos) << asked.err;
  EXPECT_EQ(asked.out, "");
}

TEST_F(Cli, resultLinesCountPagesAndBytesAndNameTheFuses) {
  const CliRun flash = Run({"flash", Fixture("blink_2k.hex")});
  ASSERT_EQ(flash.exitCode, 0) << flash.err;
  EXPECT_EQ(flash.out.rfind("Geschrieben und geprüft: 32 Seiten (2048 Bytes) in ", 0), 0u)
      << flash.out;

  const CliRun one =
      Run({"flash",
           WriteFile("one.hex", testing::Lines({testing::Data(0x40, {0x01}), testing::kEnd}))});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(one.out.rfind("Geschrieben und geprüft: 2 Seiten (128 Bytes) in ", 0), 0u) << one.out;
  const CliRun fast =
      Run({"flash", "--fast",
           WriteFile("first.hex", testing::Lines({testing::Data(0, {0x01}), testing::kEnd}))});
  ASSERT_EQ(fast.exitCode, 0) << fast.err;
  EXPECT_EQ(fast.out.rfind("Geschrieben und geprüft: 1 Seite (64 Bytes) in ", 0), 0u) << fast.out;
  const CliRun sparse = Run(
      {"flash", "--fast",
       WriteFile("sparse.hex", testing::Lines({testing::Data(0x1E00, {0x01}), testing::kEnd}))});
  ASSERT_EQ(sparse.exitCode, 0) << sparse.err;
  EXPECT_EQ(sparse.out.rfind(
                "Geschrieben und geprüft: 1 Seite (64 Bytes), 120 Seiten nur gelöscht in ", 0),
            0u)
      << sparse.out;

  const CliRun fuses = Run({"fuses", "internal8"});
  ASSERT_EQ(fuses.exitCode, 0) << fuses.err;
  EXPECT_EQ(fuses.out, "Fuses geschrieben und geprüft: high DF, low A4 auf dem simulierten ATmega8\n");
}

TEST_F(Cli, failedWriteNamesTheAddressAndBothValues) {
  const std::string file =
      WriteFile("high.hex", testing::Lines({testing::Data(0x1E00, {0x0C, 0x94}), testing::kEnd}));
  const CliRun run = Run({"flash", file}, {{"KORVANE_SIM_FAULT", "failing-writes"}});
  EXPECT_EQ(run.exitCode, 6) << run.err;
  EXPECT_NE(run.err.find("Prüfung fehlgeschlagen: Adresse 0x1E00 enthält 0xFF statt 0x0C"),
            std::string::npos)
      << run.err;
}

TEST_F(Cli, anotherChipIsLeftAsItWas) {
  SeedChip([](sim::ChipState& chip) { chip.flash.fill(0x5A); });
  const std::string before = ReadWhole(state_);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::string eeprom =
      WriteFile("data.eep", testing::Lines({testing::Data(0, {0x01, 0x02}), testing::kEnd}));
  for (const Case& c : {Case{{"flash", Fixture("blink_2k.hex")}, "nichts gelöscht"},
                        Case{{"flash", "--fast", Fixture("blink_2k.hex")}, "nichts gelöscht"},
                        Case{{"fuses", "internal8"}, "Fuses nicht geschrieben"},
                        Case{{"read", dir_ + "/out.hex"}, "nichts gelesen"},
                        Case{{"eeprom", "write", eeprom}, "EEPROM nicht gelesen oder geschrieben"},
                        Case{{"eeprom", "read", dir_ + "/out.hex"},
                             "EEPROM nicht gelesen oder geschrieben"},
                        Case{{"fuses", "write", "--low", "E4"}, "Fuses nicht geschrieben"},
                        Case{{"lock", "write", "FC"}, "Lock-Bits nicht geschrieben"},
                        Case{{"lock", "read"}, "nichts gelesen"}}) {
    const CliRun run = Run(c.args, {{"KORVANE_SIM_FAULT", "other-signature"}});
    EXPECT_EQ(run.exitCode, 8) << c.args[0] << ": " << run.err;
    EXPECT_NE(run.err.find("Signatur 1E 97 02: kein bekannter Chip"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(ReadWhole(state_), before) << c.args[0];
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.hex"));
}

TEST_F(Cli, refusedFileLeavesTheTargetAloneAndTheFileWithoutDataIsRefused) {
  // Nothing may touch the port (so the state file is not even created) until
  // the file has passed.
  for (const std::string& file :
       {Fixture("bad_checksum.hex"), WriteFile("empty.hex", testing::Lines({testing::kEnd}))}) {
    const CliRun run = Run({"flash", file});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.err.find("simulierter ATmega8"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(state_)) << file;
  }
  const CliRun empty = Run({"flash", dir_ + "/empty.hex"});
  EXPECT_NE(empty.err.find("keine Daten"), std::string::npos) << empty.err;
}

// Only fuses write has a dry run: anywhere else the option would be taken
// for one, and the command would still write.
TEST_F(Cli, dryRunIsAWrongCallOnEveryOtherCommandAndTheChipStaysAsItWas) {
  SeedChip([](sim::ChipState& chip) {
    chip.flash.fill(0x5A);
    chip.eeprom.fill(0x33);
  });
  const std::string before = ReadWhole(state_);
  const std::string eeprom =
      WriteFile("data.eep", testing::Lines({testing::Data(0, {0x01}), testing::kEnd}));
  const std::string out = dir_ + "/out.hex";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"fuses", "crystal"},
        {"fuses", "internal8"},
        {"flash", Fixture("blink_2k.hex")},
        {"read", out},
        {"eeprom", "write", eeprom},
        {"eeprom", "read", out},
        {"lock", "write", "FC"},
        {"lock", "read"},
        {"signature"},
        {"terminal", "--for", "1"},
        {"ports"}}) {
    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    const CliRun run = Run(dry);
    EXPECT_EQ(run.exitCode, 2) << args[0] << ": " << run.err;
    EXPECT_NE(run.err.find("--dry-run gilt nur für fuses write"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(ReadWhole(state_), before) << args[0];
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Cli, eraseThatDidNotTakeIsReported) {
  ASSERT_EQ(Run({"flash", Fixture("code_8k.hex")}).exitCode, 0);
  const CliRun run =
      Run({"flash", "--fast", Fixture("blink_2k.hex")}, {{"KORVANE_SIM_FAULT", "failing-erase"}});
  EXPECT_EQ(run.exitCode, 6) << run.err;
  EXPECT_NE(run.err.find("Löschen hat nicht gewirkt"), std::string::npos) << run.err;
}

TEST_F(Cli, lockedChipSaysSo) {
  SeedChip([](sim::ChipState& chip) {
    chip.flash.fill(0x12);
    chip.lockBits = 0xFC;  // LB1 and LB2 programmed
  });
  const std::string out = dir_ + "/out.hex";
  const CliRun read = Run({"read", out});
  EXPECT_EQ(read.exitCode, 9) << read.err;
  EXPECT_NE(read.err.find("Chip gesperrt: die Lock-Bits (FC)"), std::string::npos) << read.err;
  EXPECT_FALSE(std::filesystem::exists(out));

  const CliRun fuses = Run({"fuses", "crystal"});
  EXPECT_EQ(fuses.exitCode, 6) << fuses.err;
  EXPECT_NE(fuses.err.find("Fuses nicht übernommen: gelesen high D9, low E1"), std::string::npos)
      << fuses.err;
  EXPECT_NE(fuses.err.find("Lock-Bits FC sperren die Fuses"), std::string::npos) << fuses.err;

  // Writing the flash erases the chip, the lock bits with it.
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  EXPECT_EQ(Run({"read", out}).exitCode, 0);
}

TEST_F(Cli, readBackLeavesOutErasedRecordsAnywhere) {
  // A chip with only a bootloader at 0x1C00: its records and nothing before.
  SeedChip([](sim::ChipState& chip) {
    for (int i = 0; i < 40; ++i) chip.flash[0x1C00 + i] = static_cast<uint8_t>(i);
  });
  const std::string out = dir_ + "/boot.hex";
  const CliRun read = Run({"read", out});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  const std::string text = ReadWhole(out);
  EXPECT_EQ(text.rfind(":101C0000", 0), 0u) << text.substr(0, 80);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 4u) << text;  // 16 + 16 + 8 bytes, then the end record
  const HexLoad boot = HexLoadFile(out);
  ASSERT_TRUE(boot.ok);
  EXPECT_EQ((*boot.image)[0x1C00 + 39], 39);
  EXPECT_EQ((*boot.image)[0], 0xFF);

  const CliRun erased = Run({"read", out}, {{"KORVANE_SIM_STATE", dir_ + "/fresh.bin"}});
  ASSERT_EQ(erased.exitCode, 0) << erased.err;
  EXPECT_EQ(ReadWhole(out), ":00000001FF\n");
}

TEST_F(Cli, outputAndStateFileFailuresExitSeven) {
  const CliRun noFolder = Run({"read", dir_ + "/no/such/folder/out.hex"});
  EXPECT_EQ(noFolder.exitCode, 7) << noFolder.err;
  EXPECT_NE(noFolder.err.find("lässt sich nicht schreiben"), std::string::npos) << noFolder.err;

  const std::string hexFile = WriteFile("state.hex", ReadWhole(Fixture("blink_2k.hex")));
  const CliRun hexAsState = Run({"signature", "--sim-state", hexFile});
  EXPECT_EQ(hexAsState.exitCode, 7) << hexAsState.err;
  EXPECT_NE(hexAsState.err.find("keine Zustandsdatei"), std::string::npos) << hexAsState.err;

  // The chip file cannot be replaced: the write happened but is not kept.
  std::filesystem::create_directories(state_ + ".tmp");
  const CliRun unsaved = Run({"flash", Fixture("blink_2k.hex")});
  EXPECT_EQ(unsaved.exitCode, 7) << unsaved.err;
  EXPECT_NE(unsaved.err.find("Zustand des simulierten Chips nicht gespeichert"), std::string::npos)
      << unsaved.err;
  // Never "done" on stdout for what the next command will not see.
  EXPECT_EQ(unsaved.out, "");
  EXPECT_NE(unsaved.err.find("der nächste Befehl sieht nicht, was dieser getan hat "
                             "(Geschrieben und geprüft: 32 Seiten"),
            std::string::npos)
      << unsaved.err;
}

TEST_F(Cli, timingViolationsOfTheSimulatedChipAreWarnedAbout) {
  // A 32 kHz watch crystal: the link's microsecond levels are far too short.
  SeedChip([](sim::ChipState& chip) { chip.fuseLow = 0xE9; });
  const CliRun run = Run({"signature"});
  EXPECT_NE(run.err.find("Warnung: der simulierte Chip hat "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("verletzter Zeiten ignoriert, zuerst: "), std::string::npos) << run.err;
}

TEST_F(Cli, openErrorCarriesTheSystemsReason) {
  const CliRun run = Run({"signature", "--port", dir_ + "/no-such-device"});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("no-such-device lässt sich nicht öffnen: nicht vorhanden (" +
                         platform::SystemErrorText(testing::NoSuchFileError()) + ")"),
            std::string::npos)
      << run.err;
}

TEST_F(Cli, portNamesAsDocumentedAndNoOthers) {
  struct Case {
    const char* port;
    const char* variable;
    int exitCode;
  };
  for (const Case c : {Case{"COM1", "KORVANE_COM1", 0}, Case{"com3", "KORVANE_COM3", 0},
                       Case{"COM12", "KORVANE_COM12", 0}, Case{"\\\\.\\COM12", "KORVANE_COM12", 0},
                       Case{"COM256", "KORVANE_COM256", 0}, Case{"COM0", "KORVANE_COM0", 2},
                       Case{"COM257", "KORVANE_COM257", 2}, Case{"COM1000", "KORVANE_COM1000", 2},
                       Case{"COMx", "KORVANE_COMx", 2}, Case{"COM01", "KORVANE_COM1", 2},
                       Case{"LPT1", "KORVANE_COM1", 2}}) {
    const CliRun run = Run({"signature", "--port", c.port}, {{c.variable, "sim"}});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.port << ": " << run.err;
    if (c.exitCode == 2) {
      EXPECT_NE(run.err.find("erwartet COM1 ... COM256"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(run.out.find("(ATmega8)"), std::string::npos) << c.port << ": " << run.out;
    }
  }
}

TEST_F(Cli, writesItsTextsAsUtf8BytesUnchanged) {
  // A pipe on Windows (a file on POSIX): the bytes as they are, no CR added.
  const CliRun help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, cli::HelpText());
  EXPECT_NE(help.out.find("Flash l\xC3\xB6schen"), std::string::npos) << help.out;
  const CliRun missing = Run({"flash", dir_ + "/fehlt.hex"});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.err.find("korvane-cli: Datei l\xC3\xA4sst sich nicht \xC3\xB6""ffnen: " + dir_ +
                             "/fehlt.hex"),
            std::string::npos)
      << missing.err;
  EXPECT_EQ(missing.err.find('\r'), std::string::npos) << missing.err;
}

TEST_F(Cli, resultLinesOnTheSimulatedChipNameItOnceAtTheEndOfTheFirst) {
  const std::string eeprom =
      WriteFile("data.eep", testing::Lines({testing::Data(0, {0x01, 0x02}), testing::kEnd}));
  const std::string suffix = " auf dem simulierten ATmega8";
  struct Case {
    std::vector<std::string> args;
    const char* starts;  // the first line, up to where the chip is named
    const char* ends;    // after it
  };
  const Case cases[] = {
      {{"flash", Fixture("blink_2k.hex")},
       "Geschrieben und geprüft: 32 Seiten (2048 Bytes) in ",
       ""},
      {{"verify", Fixture("blink_2k.hex")}, "Geprüft: Flash stimmt mit ", ""},
      {{"read", dir_ + "/back.hex"},
       "Gelesen: 2048 Bytes (von 8192 im Flash des ATmega8) nach ",
       ""},
      {{"signature"}, "Signatur:     1E 93 07 (ATmega8)", ""},
      {{"fuses", "internal8"}, "Fuses geschrieben und geprüft: high DF, low A4", ""},
      // A line that introduces the ones after it keeps its colon last.
      {{"fuses", "write", "--low", "E1", "--dry-run"},
       "Probelauf für ATmega8 (0 = programmiert), nichts geschrieben",
       ":"},
      {{"fuses", "write", "--low", "E1"}, "Fuses geschrieben und geprüft: low E1 (vorher A4)", ""},
      {{"eeprom", "write", eeprom}, "EEPROM geschrieben und geprüft: 2 Bytes geschrieben", ""},
      {{"eeprom", "read", dir_ + "/back.eep"}, "Gelesen: 512 Bytes EEPROM des ATmega8 nach ", ""},
      {{"lock", "read"}, "Lock-Bits:    FF", ""},
      {{"lock", "write", "FE"}, "Lock-Bits geschrieben und geprüft: ", ""},
      {{"erase"}, "Gelöscht und geprüft: Flash leer, Lock-Bits frei", ""},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args);
    ASSERT_EQ(run.exitCode, 0) << c.args[0] << ": " << run.err;
    const std::string first = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(first.rfind(c.starts, 0), 0u) << first;
    const std::string end = suffix + c.ends;
    ASSERT_GE(first.size(), end.size()) << first;
    EXPECT_EQ(first.substr(first.size() - end.size()), end) << first;
    // Once: the lines after it are the result's own.
    EXPECT_EQ(run.out.find("simulierten", run.out.find('\n')), std::string::npos) << run.out;
  }
}

TEST_F(Cli, aSilentChipNamesThePortAndTheDeviceBehindIt) {
  struct Case {
    std::vector<std::string> ports;
    std::map<std::string, std::string> env;
    const char* tried;
  };
  const std::string silent = NoAnswerText();
  for (const Case& c :
       {Case{{}, {}, " (Port sim)"}, Case{{"--port", "sim:a"}, {}, " (Port sim:a)"},
        Case{{"--port", "COM3"}, {{"KORVANE_COM3", "sim"}}, " (Port COM3 = sim)"},
        Case{{"--port", "com3"}, {{"KORVANE_COM3", "sim"}}, " (Port com3 = sim)"}}) {
    for (const char* command : {"signature", "erase", "lock read"}) {
      std::vector<std::string> args = {command};
      if (args[0] == "lock read") args = {"lock", "read"};
      args.insert(args.end(), c.ports.begin(), c.ports.end());
      std::map<std::string, std::string> env = c.env;
      env.emplace("KORVANE_SIM_FAULT", "unplugged");
      const CliRun run = Run(args, env);
      EXPECT_EQ(run.exitCode, 5) << run.err;
      EXPECT_NE(run.err.find("korvane-cli: " + silent + c.tried + "\n"), std::string::npos)
          << command << ": " << run.err;
    }
  }
}

TEST_F(Cli, helpsExamplesRunAsWrittenOnTheSimulatedChip) {
  const std::string help = cli::HelpText();
  EXPECT_EQ(help.find("KORVANE_FTDI_MODEL"), std::string::npos) << help;
  for (const char* command : {"\n  verify DATEI.hex ", "\n  erase "})
    EXPECT_NE(help.find(command), std::string::npos) << command;
  const size_t from = help.find("\nBeispiele:\n");
  ASSERT_NE(from, std::string::npos) << help;
  const std::string block = help.substr(from, help.find("\n\n", from + 1) - from);
  std::vector<std::vector<std::string>> examples;
  for (size_t at = 0; (at = block.find("\n    korvane-cli ", at)) != std::string::npos; ++at) {
    const size_t start = at + std::string("\n    korvane-cli ").size();
    std::istringstream words(block.substr(start, block.find('\n', start) - start));
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
      // The example's port is a real one: here the simulated chip stands in.
      if (!args.empty() && args.back() == "--port" && word.rfind("sim", 0) != 0) word = "sim";
      if (word == "blink.hex") word = std::string(KORVANE_EXAMPLES) + "/blink.hex";
      args.push_back(word);
    }
    examples.push_back(args);
  }
  std::set<std::string> commands;
  for (const std::vector<std::string>& args : examples) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << args[0] << ": " << run.err;
    commands.insert(args[0]);
  }
  EXPECT_EQ(commands, (std::set<std::string>{"flash", "verify", "fuses", "terminal"}));
}

TEST_F(Cli, usageErrorsAndHelp) {
  const CliRun help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Exit-Status"), std::string::npos);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"dance"}, {"flash"}, {"fuses", "turbo"},
        {"signature", "extra"}, {"flash", "x.hex", "--bogus"}, {"signature", "--port", "LPT1"},
        {"eeprom"}, {"eeprom", "write"}, {"eeprom", "erase", "x.eep"}, {"lock"},
        {"lock", "write"}, {"lock", "read", "FC"}, {"fuses", "crystal", "extra"},
        {"fuses", "write", "--low"}, {"read", "a.hex", "b.hex"}, {"verify"},
        {"verify", "a.hex", "b.hex"}, {"erase", "x"}, {"erase", "--fast"}}) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]) << ": " << run.err;
    EXPECT_FALSE(run.err.empty());
  }
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Case& c : {Case{{"signature", "--port"}, "--port braucht einen Wert"},
                        Case{{"flash", "--sim-state"}, "--sim-state braucht einen Wert"},
                        Case{{"flash", "--bogus"}, "unbekannte Option --bogus"},
                        Case{{"--bogus", "signature"}, "unbekannte Option --bogus"},
                        Case{{"fuses", "turbo"}, "erwartet crystal, internal8 oder write"},
                        Case{{"fuses", "write"}, "mindestens einen Wert"},
                        Case{{"fuses", "write", "--force"}, "mindestens einen Wert"},
                        Case{{"eeprom", "write"}, "eeprom write DATEI"},
                        Case{{"lock", "write", "FC", "FF"}, "lock write XX"},
                        Case{{"signature", "--force"}, "--force gilt nur für fuses write"},
                        Case{{"flash", "x.hex", "--dry-run"}, "--dry-run gilt nur für fuses write"},
                        Case{{"fuses", "crystal", "--low", "E1"}, "--low gilt nur für fuses write"},
                        Case{{"eeprom", "read", "x.hex", "--ext", "FF"}, "--ext gilt nur für"},
                        Case{{"lock", "read", "--fast"}, "--fast gilt nur für flash"},
                        Case{{"signature", "--part"}, "--part braucht einen Wert"}}) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.says << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_EQ(Run({"--version"}).exitCode, 0);
}

}  // namespace
}  // namespace korvane
