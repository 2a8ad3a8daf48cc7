// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli verify and erase on the simulated chip: verify leaves the chip
// exactly as it was and names the first difference; erase clears it and
// says so only once it has read back that it did.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image/hex.h"
#include "sim/chip_file.h"
#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/run_cli.h"
#include "tests/support/hex_text.h"

namespace korvane {
namespace {

using testing::CliRun;
using testing::ReadWhole;

using CliVerify = CliFixture;
using CliErase = CliFixture;

// The chip holds blink_2k as the flash command leaves it.
void HoldBlink(sim::ChipState& chip) {
  // ReadWhole gives the file as a string of raw bytes, copied to the start of flash. The image
  // covers addresses 0 to 2047, and flash past it keeps whatever the chip state already held.
  const std::string bin = ReadWhole(std::string(KORVANE_FIXTURES) + "/blink_2k.bin");
  std::copy(bin.begin(), bin.end(), chip.flash.begin());
}

TEST_F(CliVerify, theSameChipIsExitZeroAndStaysByteForByteAsItWas) {
  const std::string file = Fixture("blink_2k.hex");
  // The chip is filled by the real flash command, not by seeding, so verify is held against what
  // flash actually writes. ASSERT, because without a programmed chip the rest proves nothing.
  ASSERT_EQ(Run({"flash", file}).exitCode, 0);
  // Taken after flash and before verify, so the comparison at the end covers verify alone.
  const std::string before = ReadWhole(state_);

  const CliRun run = Run({"verify", file});

  ASSERT_EQ(run.exitCode, 0) << run.err;
  // 2048 bytes in 32 pages means 64 bytes a page; the progress line below counts the same 32.
  EXPECT_EQ(run.out, "Geprüft: Flash stimmt mit " + file +
                         " überein (32 Seiten, 2048 Bytes) auf dem simulierten ATmega8\n");
  // One phase of progress, no writing in it.
  EXPECT_NE(run.err.find("Prüfen: 32/32 Seiten\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Schreiben"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWhole(state_), before);
}

TEST_F(CliVerify, aDifferenceIsExitSixWithItsAddressAndBothBytes) {
  // One byte of the chip is set to `stored`, and `says` must name that address, the stored byte
  // and then the byte the image wants there.
  struct Case {
    int address;
    uint8_t stored;
    const char* says;
  };
  // The first byte, one inside the image, its last, and a byte the image
  // leaves erased inside a page it writes.
  const std::string file =
      WriteFile("code.hex", testing::Lines({testing::Data(0x0000, {0x0C, 0x94, 0x2A, 0x00}),
                                            testing::Data(0x0100, {0x11, 0x22}), testing::kEnd}));
  // The second record holds only 0x0100 and 0x0101, so the byte wanted at 0x0102 is the erased
  // value 0xFF; a stored 0x00 there must still count as a difference.
  for (const Case c : {Case{0x0000, 0x0D, "Adresse 0x0000 enthält 0x0D statt 0x0C"},
                       Case{0x0003, 0xFF, "Adresse 0x0003 enthält 0xFF statt 0x00"},
                       Case{0x0101, 0x20, "Adresse 0x0101 enthält 0x20 statt 0x22"},
                       Case{0x0102, 0x00, "Adresse 0x0102 enthält 0x00 statt 0xFF"}}) {
    // The changed byte goes in after the image is copied, since the copy would otherwise put the
    // right value back.
    SeedChip([&](sim::ChipState& chip) {
      const HexLoad load = HexLoadFile(file);
      std::copy(load.image->Data().begin(), load.image->Data().end(), chip.flash.begin());
      chip.flash[static_cast<size_t>(c.address)] = c.stored;
    });
    const std::string before = ReadWhole(state_);

    const CliRun run = Run({"verify", file});

    EXPECT_EQ(run.exitCode, 6) << run.err;
    // The search includes the line break, so nothing may follow the two bytes in the message.
    EXPECT_NE(run.err.find(std::string("korvane-cli: Prüfung fehlgeschlagen: ") + c.says + "\n"),
              std::string::npos)
        << run.err;
    // The success sentence goes to standard output, so a failed verify must leave it empty.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadWhole(state_), before) << c.says;
  }
}

TEST_F(CliVerify, refusesAsTheOtherCommandsDoAndLeavesTheChipAlone) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int exitCode;
    const char* says;
  };
  // The record itself is well formed, so the refusal rests on the kind of file and not on a parse
  // error.
  const std::string eep =
      WriteFile("data.eep", testing::Lines({testing::Data(0, {1}), testing::kEnd}));
  // The exit code tells the kind of refusal: 2 for the command line, 3 for the file, 5 for a chip
  // that does not answer, 8 for the signature.
  const Case cases[] = {
      {"another part than asked for",
       {"verify", Fixture("blink_2k.hex"), "--part", "m328p"},
       {},
       8,
       "Signatur 1E 93 07: ein ATmega8, verlangt war ein ATmega328P; nichts gelesen"},
      {"a signature no part has",
       {"verify", Fixture("blink_2k.hex")},
       {{"KORVANE_SIM_FAULT", "other-signature"}},
       8,
       "Signatur 1E 97 02: kein bekannter Chip"},
      {"an image past the flash",
       {"verify", Fixture("outside_flash.hex")},
       {},
       3,
       "der ATmega8 hat 8192 Bytes Flash"},
      {"no echo",
       {"verify", Fixture("blink_2k.hex")},
       {{"KORVANE_SIM_FAULT", "unplugged"}},
       5,
       "Der Chip antwortet nicht"},
      {"an EEPROM image", {"verify", eep}, {}, 3, "ein EEPROM-Abbild (.eep)"},
      {"no operand", {"verify"}, {}, 2, "verify braucht ein Argument"},
  };
  // Seeded once for the whole table, as each case must leave the state unchanged. The chip already
  // matches blink_2k, so a refusal that went missing would not be hidden behind a difference in
  // the flash.
  SeedChip(HoldBlink);
  const std::string before = ReadWhole(state_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun run = Run(c.args, c.env);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadWhole(state_), before);
  }

  // A file refused before the port opens does not even reach the chip's file.
  const std::string fresh = dir_ + "/untouched.bin";
  const CliRun broken =
      Run({"verify", Fixture("bad_checksum.hex")}, {{"KORVANE_SIM_STATE", fresh}});
  EXPECT_EQ(broken.exitCode, 3) << broken.err;
  EXPECT_NE(broken.err.find("(Chip nicht berührt)"), std::string::npos) << broken.err;
  EXPECT_FALSE(std::filesystem::exists(fresh));

  // Locked against reading: nothing to compare, as read says.
  SeedChip([](sim::ChipState& chip) {
    HoldBlink(chip);
    // 0xFC has the two lowest bits at 0, and a lock bit at 0 is programmed. The flash still equals
    // the image, so only the lock can make this run fail.
    chip.lockBits = 0xFC;
  });
  // A new snapshot, because the seeding above changed the state file.
  const std::string locked = ReadWhole(state_);
  const CliRun run = Run({"verify", Fixture("blink_2k.hex")});
  EXPECT_EQ(run.exitCode, 9) << run.err;
  EXPECT_NE(
      run.err.find("Chip gesperrt: die Lock-Bits (FC) verbieten das Auslesen, nichts gelesen"),
      std::string::npos)
      << run.err;
  EXPECT_EQ(ReadWhole(state_), locked);
}

TEST_F(CliErase, clearsFlashAndLockBitsAndSaysWhetherEesaveKeptTheEeprom) {
  struct Case {
    uint8_t fuseHigh;
    const char* eeprom;
    uint8_t eepromAfter;
  };
  // The two fuse bytes differ only in bit 3, EESAVE, and a fuse bit at 0 is programmed. 0xD9 has
  // it at 1, so the EEPROM is erased to 0xFF; 0xD1 has it at 0, so 0x33 survives.
  for (const Case c : {Case{0xD9, "EEPROM mitgelöscht (EESAVE nicht programmiert)", 0xFF},
                       Case{0xD1, "EEPROM behalten (EESAVE programmiert)", 0x33}}) {
    SeedChip([&](sim::ChipState& chip) {
      HoldBlink(chip);
      // Any value but 0xFF would do: it has to differ from an erased byte to tell kept from
      // cleared.
      chip.eeprom.fill(0x33);
      chip.lockBits = 0xFC;
      chip.fuseHigh = c.fuseHigh;
    });

    const CliRun run = Run({"erase"});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("Gelöscht und geprüft: Flash leer, Lock-Bits frei, ") +
                           c.eeprom + " auf dem simulierten ATmega8\n");
    const sim::ChipState chip = SavedChip();
    // Only the ATmega8's own flash size is checked, not whatever the array holds beyond it.
    EXPECT_TRUE(std::all_of(chip.flash.begin(), chip.flash.begin() + kAtmega8.flashBytes,
                            [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(chip.lockBits, 0xFF);
    EXPECT_EQ(chip.eeprom[0], c.eepromAfter);
    EXPECT_EQ(chip.fuseHigh, c.fuseHigh);                     // fuses stay
    EXPECT_EQ(Run({"read", dir_ + "/out.hex"}).exitCode, 0);  // no longer locked
  }
}

TEST_F(CliErase, anEraseThatDidNotTakeOrAChipItDoesNotKnowIsNotCalledErased) {
  struct Case {
    const char* what;
    uint8_t lockBits;
    std::map<std::string, std::string> env;
    int exitCode;
    // Must follow the program name directly, so it is the start of the message. It may stop early:
    // the first case ends at "0x" and leaves the byte found to the fixture.
    const char* says;
  };
  const Case cases[] = {
      {"old code stays",
       0xFF,
       {{"KORVANE_SIM_FAULT", "failing-erase"}},
       6,
       "Löschen hat nicht gewirkt: Adresse 0x0000 enthält 0x"},
      // Locked against reading, the old code reads as erased: the lock bits tell.
      {"lock bits stay",
       0xFC,
       {{"KORVANE_SIM_FAULT", "failing-erase"}},
       6,
       "Löschen hat nicht gewirkt: Lock-Bits gelesen FC, erwartet FF"},
      {"a signature no part has",
       0xFF,
       {{"KORVANE_SIM_FAULT", "other-signature"}},
       8,
       "Signatur 1E 97 02: kein bekannter Chip (prüfen: Adapter, Versorgung, Port); nichts "
       "gelöscht"},
      {"no echo",
       0xFF,
       {{"KORVANE_SIM_FAULT", "nosupply"}},
       5,
       "Der Chip antwortet nicht (kein Echo auf Programming Enable)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Seeded anew for each case because the lock bits differ, with the snapshot taken only
    // afterwards.
    SeedChip([&](sim::ChipState& chip) {
      HoldBlink(chip);
      chip.lockBits = c.lockBits;
    });
    const std::string before = ReadWhole(state_);
    const CliRun run = Run({"erase"}, c.env);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find("korvane-cli: " + std::string(c.says)), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Holds for the failing erase too: the old code and the lock bits both stay as seeded.
    EXPECT_EQ(ReadWhole(state_), before);
  }
  // erase takes no operand, and an extra one ends with the same exit code as the operand missing
  // from verify.
  EXPECT_EQ(Run({"erase", "now"}).exitCode, 2);
}

}  // namespace
}  // namespace korvane
