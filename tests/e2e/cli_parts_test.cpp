// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli on the simulated chip set to each part (KORVANE_SIM_PART): whole
// images and EEPROM files in and back out, the chip asked for with --part,
// the fuse values that would lock this adapter out, and the lock bits. The
// sizes and factory values each case expects are the data sheets', written
// out here, so a wrong fact in the part table shows as a failed case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "image/hex.h"
#include "parts/parts.h"
#include "tests/e2e/cli_fixture.h"
#include "tests/e2e/run_cli.h"
#include "tests/support/hex_text.h"

namespace korvane {
namespace {

using testing::CliRun;
using testing::ReadWhole;

// Checks korvane-cli end to end on a simulated chip: a test seeds the chip's state, runs commands
// through Run, then judges the exit code, the printed German text and the state left behind. The
// state in state_ carries over from one run to the next, so the order of commands within a test
// matters. PartCli repeats its tests for each row of kParts and takes its expected sizes and bytes
// from that row. CliInput has the cases that need no such table: files and options refused before
// the port opens, part names, locked fuses. Refusals are mostly proved by comparing the whole
// state file with a copy taken before.
struct PartCase {
  const char* id;
  const char* name;
  int flashBytes;
  int pageBytes;
  int eepromBytes;
  uint8_t factoryLow, factoryHigh;
  bool x8;          // has DWEN and the 128 kHz oscillator
  uint8_t safeLow;  // the internal 8 MHz oscillator, undivided: nothing needed on the board
};

// ATmega8: 2486AA; ATmega88/168: 2545T; ATmega328P: 8271 (factory low 62 =
// internal 8 MHz divided by 8; the 328P's high byte holds the boot bits).
const PartCase kParts[] = {
    {"m8", "ATmega8", 8192, 64, 512, 0xE1, 0xD9, false, 0xE4},
    {"m88", "ATmega88", 8192, 64, 512, 0x62, 0xDF, true, 0xE2},
    {"m168", "ATmega168", 16384, 128, 512, 0x62, 0xDF, true, 0xE2},
    {"m328p", "ATmega328P", 32768, 128, 1024, 0x62, 0xD9, true, 0xE2},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a failed case
// shows the chip's name rather than the struct's raw bytes.
void PrintTo(const PartCase& c, std::ostream* out) { *out << c.name; }

std::string Hex(int value) { return ByteToHex(value); }
// High byte first, as the address appears in korvane-cli's message: 512 gives "02" and "00", so
// 0200.
std::string Hex4(int value) { return Hex(value >> 8) + Hex(value & 0xFF); }

// A HEX file for the bytes of a pattern; its last byte is not erased, so
// that a read-back that leaves out trailing erased bytes keeps them all.
std::vector<uint8_t> Image(int size, uint32_t seed) {
  // Callers pass sizes taken from kParts, which makes the image end exactly at a part's limit or a
  // known distance past it.
  std::vector<uint8_t> bytes = testing::Pattern(static_cast<size_t>(size), seed);
  // Through an index rather than back(): GCC 12 cannot see that the size is
  // never 0 and warns of a write before the start.
  if (!bytes.empty()) bytes[bytes.size() - 1] = 0x42;
  return bytes;
}

// Compares just the first bytes.size() bytes, so the memory must be at least that long. What lies
// beyond them is not looked at, and an empty vector always matches.
bool Holds(const uint8_t* memory, const std::vector<uint8_t>& bytes) {
  return std::equal(bytes.begin(), bytes.end(), memory);
}

// The line of `text` that holds `part`, or "".
std::string LineWith(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  if (at == std::string::npos) return "";
  // The line begins after the last newline before the match, or at 0 if there is none. With
  // "a\nbc\n" and "c" the match is at 3, the newline before it at 1, so start is 2.
  const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  // On a last line without a newline, find gives npos; the count is then larger than what is left,
  // and substr stops at the end of the text.
  return text.substr(start, text.find('\n', at) - start);
}

// Fixture for the tests that run once per part. GoogleTest sets the parameter before it constructs
// the fixture, so c can be bound in its initializer; part is filled in later, by SetUp.
class PartCli : public CliFixture, public ::testing::WithParamInterface<PartCase> {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    part = FindPartById(GetParam().id);
    // Must be a fatal check: the next line dereferences part. A fatal failure in SetUp also keeps
    // the test body from running.
    ASSERT_NE(part, nullptr) << GetParam().id;
    Simulate(*part);
  }

  const PartCase& c = GetParam();
  const Part* part = nullptr;
};

TEST_P(PartCli, wholeFlashIsWrittenVerifiedAndReadBack) {
  // Old code everywhere, for the erase to clear.
  SeedChip([&](sim::ChipState& chip) { std::fill_n(chip.flash.begin(), c.flashBytes, 0x00); });
  const std::vector<uint8_t> bytes = Image(c.flashBytes, 3);
  const CliRun flash = Run({"flash", WriteFile("whole.hex", testing::HexFile(bytes))});
  ASSERT_EQ(flash.exitCode, 0) << flash.err;
  // The page count follows from the table: 8192 / 64 is 128 pages for the ATmega8, 32768 / 128 is
  // 256 for the ATmega328P. The text stops after "in " because the time that follows differs from
  // run to run.
  const std::string done =
      "Geschrieben und geprüft: " + std::to_string(c.flashBytes / c.pageBytes) + " Seiten (" +
      std::to_string(c.flashBytes) + " Bytes) in ";
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(flash.out.rfind(done, 0), 0u) << flash.out;
  EXPECT_NE(flash.err.find(std::string("Hinweis: simulierter ") + c.name + " (kein Gerät)"),
            std::string::npos)
      << flash.err;
  EXPECT_EQ(flash.err.find("Warnung"), std::string::npos) << flash.err;
  const sim::ChipState chip = SavedChip();
  EXPECT_TRUE(Holds(chip.flash.data(), bytes));

  const std::string out = dir_ + "/back.hex";
  const CliRun read = Run({"read", out});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_NE(read.out.find("Gelesen: " + std::to_string(c.flashBytes) + " Bytes"), std::string::npos)
      << read.out;
  const HexLoad back = HexLoadFile(out);
  ASSERT_TRUE(back.ok) << back.error;
  // Holds if the last byte came back too. Image ends in 0x42, so the highest address is flashBytes
  // - 1, for instance 8191 on the ATmega8.
  EXPECT_EQ(back.image->HighestAddress() + 1, c.flashBytes);
  EXPECT_TRUE(Holds(back.image->Data().data(), bytes));
}

TEST_P(PartCli, imageLargerThanThePartIsRefusedBeforeTheErase) {
  // 0x5A is neither the erased value 0xFF nor a blank 0x00, so an erase that ran before the
  // refusal would show in the state file.
  SeedChip([&](sim::ChipState& chip) { std::fill_n(chip.flash.begin(), c.flashBytes, 0x5A); });
  const std::string before = ReadWhole(state_);
  // One page more than the part has; past the largest part the file itself
  // is refused, below it the job refuses once it knows the chip.
  const std::vector<uint8_t> bytes = Image(c.flashBytes + c.pageBytes, 5);
  const CliRun run = Run({"flash", WriteFile("big.hex", testing::HexFile(bytes))});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadWhole(state_), before);
}

TEST_P(PartCli, eepromFileIsWrittenAndReadBackByteForByte) {
  // The EEPROM starts as zeros so that the number of bytes already right can be worked out from
  // the file. The flash gets a value of its own to show that an EEPROM write leaves it alone.
  SeedChip([&](sim::ChipState& chip) {
    std::fill_n(chip.eeprom.begin(), c.eepromBytes, 0x00);
    std::fill_n(chip.flash.begin(), c.flashBytes, 0x5A);
  });
  std::vector<uint8_t> bytes = Image(c.eepromBytes, 7);
  // A whole record of erased bytes, which must be written and read back too.
  std::fill(bytes.begin() + 16, bytes.begin() + 32, 0xFF);
  // Counted after the 0xFF record is put in, since that may replace zeros of the pattern. A zero
  // in the file matches the seeded EEPROM and is not written: with 3 zeros in 512 bytes, the
  // message must say 509 written and 3 already right.
  const auto zeros = std::count(bytes.begin(), bytes.end(), 0x00);
  const std::string file = WriteFile("data.eep", testing::HexFile(bytes));

  const CliRun write = Run({"eeprom", "write", file});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_EQ(write.out, "EEPROM geschrieben und geprüft: " + std::to_string(bytes.size() - zeros) +
                           " Bytes geschrieben, " + std::to_string(zeros) +
                           " waren schon richtig auf dem simulierten " + c.name + "\n");
  EXPECT_EQ(write.err.find("Warnung"), std::string::npos) << write.err;
  sim::ChipState chip = SavedChip();
  EXPECT_TRUE(Holds(chip.eeprom.data(), bytes));
  EXPECT_TRUE(std::all_of(chip.flash.begin(), chip.flash.begin() + c.flashBytes, [](uint8_t b) {
    return b == 0x5A;
  })) << "the flash was touched";

  const std::string out = dir_ + "/back.hex";
  const CliRun read = Run({"eeprom", "read", out});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  std::vector<int> back;
  const HexLoad load = HexLoadMemoryFile(out, kLargestEepromBytes, &back);
  ASSERT_TRUE(load.ok) << load.error;
  // Fatal, because the loop below indexes back by the positions of bytes.
  ASSERT_EQ(back.size(), bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(back[i], bytes[i]) << "address " << i;

  // The same file again changes nothing; a sparse one only its bytes.
  const CliRun again = Run({"eeprom", "write", file});
  // Every byte now matches, the zeros as well as those just written, so the count of written bytes
  // is 0 and the rest is the file's full size.
  EXPECT_EQ(again.out, "EEPROM geschrieben und geprüft: 0 Bytes geschrieben, " +
                           std::to_string(bytes.size()) + " waren schon richtig auf dem simulierten " +
                           c.name + "\n")
      << again.err;
  const CliRun sparse = Run(
      {"eeprom", "write",
       WriteFile("few.eep", testing::Lines({testing::Data(0x40, {0x11, 0x22}), testing::kEnd}))});
  ASSERT_EQ(sparse.exitCode, 0) << sparse.err;
  // The expected contents change at the two addresses the sparse file names and nowhere else.
  // Comparing the whole EEPROM then shows that addresses missing from a file keep their values.
  bytes[0x40] = 0x11;
  bytes[0x41] = 0x22;
  chip = SavedChip();
  EXPECT_TRUE(Holds(chip.eeprom.data(), bytes));
}

TEST_P(PartCli, eepromFileTooLargeForThePartIsRefusedWithTheEepromUnchanged) {
  // 0x33 differs from the 0x44 in the files below, so even one byte written before the refusal
  // would change the state file.
  SeedChip([&](sim::ChipState& chip) { std::fill_n(chip.eeprom.begin(), c.eepromBytes, 0x33); });
  const std::string before = ReadWhole(state_);
  // Two limits are tried: one byte more than this part holds, and one byte more than
  // kLargestEepromBytes, which is too much for any part.
  for (const int size : {c.eepromBytes + 1, static_cast<int>(kLargestEepromBytes) + 1}) {
    const std::vector<uint8_t> bytes(static_cast<size_t>(size), 0x44);
    const CliRun run = Run({"eeprom", "write", WriteFile("big.eep", testing::HexFile(bytes))});
    EXPECT_EQ(run.exitCode, 3) << size << ": " << run.err;
    EXPECT_EQ(run.out, "") << size;
    EXPECT_EQ(ReadWhole(state_), before) << size;
    // Named by --part, the part's size is known before the port opens.
    const CliRun named = Run({"eeprom", "write", dir_ + "/big.eep", "--part", c.id});
    EXPECT_EQ(named.exitCode, 3) << size << ": " << named.err;
    // The note about the simulated chip is printed once the port is open, so its absence shows
    // that the refusal came earlier.
    EXPECT_EQ(named.err.find("simulierter"), std::string::npos) << named.err;
    // The message naming the part is expected just for sizes within kLargestEepromBytes. For 513
    // bytes on the ATmega8 the last address is 512, printed as 0x0200.
    if (size <= static_cast<int>(kLargestEepromBytes)) {
      EXPECT_NE(named.err.find("big.eep reicht bis EEPROM-Adresse 0x" + Hex4(size - 1) + ", der " +
                               c.name + " hat " + std::to_string(c.eepromBytes) + " Bytes EEPROM"),
                std::string::npos)
          << named.err;
    }
    EXPECT_EQ(ReadWhole(state_), before) << size;
  }
  // The other side of the limit: a file of exactly the part's size, ending at 0x01FF on the
  // ATmega8, is accepted.
  const std::vector<uint8_t> whole(static_cast<size_t>(c.eepromBytes), 0x44);
  const CliRun fits =
      Run({"eeprom", "write", WriteFile("whole.eep", testing::HexFile(whole)), "--part", c.id});
  EXPECT_EQ(fits.exitCode, 0) << fits.err;
}

TEST_P(PartCli, otherPartAskedForIsRefusedNamingBothAndTheChipUntouched) {
  // Picks a part that is not the simulated one: the ATmega328P when that is the ATmega8, else the
  // ATmega8. Making one side a std::string compares the text and not the pointers.
  const PartCase& other = c.id == std::string("m8") ? kParts[3] : kParts[0];
  SeedChip([&](sim::ChipState& chip) {
    std::fill_n(chip.flash.begin(), c.flashBytes, 0x5A);
    std::fill_n(chip.eeprom.begin(), c.eepromBytes, 0x5A);
  });
  const std::string before = ReadWhole(state_);
  const std::string eeprom =
      WriteFile("data.eep", testing::Lines({testing::Data(0, {0x01}), testing::kEnd}));
  const std::string out = dir_ + "/out.hex";
  // Covers commands that only read as well as those that write, because a wrong chip must stop
  // both. Each is a valid call apart from the part, so exit code 8 can only come from the
  // mismatch.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"flash", Fixture("blink_2k.hex")},
        {"flash", "--fast", Fixture("blink_2k.hex")},
        {"read", out},
        {"eeprom", "write", eeprom},
        {"eeprom", "read", out},
        {"fuses", "crystal"},
        {"fuses", "write", "--low", Hex(c.safeLow)},
        {"lock", "write", "FC"},
        {"lock", "read"},
        {"signature"}}) {
    std::vector<std::string> withPart = args;
    withPart.insert(withPart.end(), {"--part", other.id});
    const CliRun run = Run(withPart);
    std::string what;
    for (const std::string& arg : args) what += arg + " ";
    EXPECT_EQ(run.exitCode, 8) << what << ": " << run.err;
    EXPECT_NE(run.err.find(c.name), std::string::npos) << what << ": " << run.err;
    EXPECT_NE(run.err.find(other.name), std::string::npos) << what << ": " << run.err;
    EXPECT_EQ(run.out, "") << what;
    EXPECT_EQ(ReadWhole(state_), before) << what;
    // Both read commands name this file; a refused read must not leave even an empty one.
    EXPECT_FALSE(std::filesystem::exists(out)) << what;
  }
  // Named right, the same chip is taken.
  EXPECT_EQ(Run({"signature", "--part", c.id}).exitCode, 0);
}

// A fuse value that would cut this adapter off from the chip, made from the
// factory byte: (factory & ~mask) | bits.
struct Hazard {
  const char* what;
  bool high;  // which byte
  // The mask clears the bits concerned and bits sets their new value. Serial programming off turns
  // D9 into F9; the 128 kHz oscillator turns 62 into (62 & 70) | 83 = E3.
  uint8_t mask, bits;
  const char* bit;    // named in the refusal
  const char* shows;  // in the new byte's decoding
  bool x8Only;
};
// A fuse bit counts as programmed when it is 0. So SPIEN is switched off by setting its bit, while
// RSTDISBL and DWEN are switched on by clearing theirs. The last row also sets bit 7, the clock
// divider's, which leaves the oscillator undivided.
const Hazard kHazards[] = {
    {"serial programming off", true, 0x20, 0x20, "SPIEN", "SPIEN 1", false},
    {"RESET as an I/O pin", true, 0x80, 0x00, "RSTDISBL", "RSTDISBL 0", false},
    {"debugWIRE on", true, 0x40, 0x00, "DWEN", "DWEN 0", true},
    {"external clock", false, 0x0F, 0x00, "CKSEL", "CKSEL3 0, CKSEL2 0, CKSEL1 0, CKSEL0 0", false},
    {"128 kHz oscillator, undivided", false, 0x8F, 0x83, "CKSEL",
     "CKSEL3 0, CKSEL2 0, CKSEL1 1, CKSEL0 1", true},
};

TEST_P(PartCli, fuseValuesThatLockThisAdapterOutAreRefusedShownOrForced) {
  // Changes nothing in the chip; it gives the comparisons below a state file with factory values
  // to start from.
  SeedChip([](sim::ChipState&) {});
  const std::string factory = ReadWhole(state_);
  EXPECT_EQ(SavedChip().fuseLow, c.factoryLow);
  EXPECT_EQ(SavedChip().fuseHigh, c.factoryHigh);
  for (const Hazard& h : kHazards) {
    // The ATmega8 has neither debugWIRE nor this oscillator, and the same bits mean something else
    // there. It runs three of the cases, the other parts five.
    if (h.x8Only && !c.x8) continue;
    const uint8_t old = h.high ? c.factoryHigh : c.factoryLow;
    // The operators work on int, hence the cast back to a byte.
    const uint8_t value = static_cast<uint8_t>((old & ~h.mask) | h.bits);
    const std::vector<std::string> args = {"fuses", "write", h.high ? "--high" : "--low",
                                           Hex(value)};
    const CliRun refused = Run(args);
    EXPECT_EQ(refused.exitCode, 2) << h.what << ": " << refused.err;
    EXPECT_NE(refused.err.find(h.bit), std::string::npos) << h.what << ": " << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << h.what << ": " << refused.err;
    EXPECT_EQ(refused.out, "") << h.what;
    // Neither the refusal nor the dry run may write. That also keeps each round starting from the
    // factory bytes, on which old and value are based.
    EXPECT_EQ(ReadWhole(state_), factory) << h.what;

    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    const CliRun shown = Run(dry);
    EXPECT_EQ(shown.exitCode, 0) << h.what << ": " << shown.err;
    EXPECT_NE(LineWith(shown.out, "jetzt: " + Hex(old) + " = "), "") << h.what << shown.out;
    const std::string line = LineWith(shown.out, "neu:   " + Hex(value) + " = ");
    EXPECT_NE(line.find(h.shows), std::string::npos) << h.what << ":\n" << shown.out;
    EXPECT_NE(LineWith(shown.out, "Gefahr: ").find(h.bit), std::string::npos) << h.what << ":\n"
                                                                              << shown.out;
    EXPECT_EQ(ReadWhole(state_), factory) << h.what;
  }

  // A safe value is written as it is.
  const CliRun safe = Run({"fuses", "write", "--low", Hex(c.safeLow)});
  ASSERT_EQ(safe.exitCode, 0) << safe.err;
  EXPECT_EQ(
      safe.out.rfind("Fuses geschrieben und geprüft: low " + Hex(c.safeLow) + " (vorher " +
                         Hex(c.factoryLow) + "), high " + Hex(c.factoryHigh) + " (unverändert)",
                     0),
      0u)
      << safe.out;
  EXPECT_NE(Run({"signature"}).out.find("Fuse low:     " + Hex(c.safeLow) + " = "),
            std::string::npos);

  // Forced, RESET becomes a pin: written and read back, and then the chip
  // no longer enters programming mode.
  const uint8_t noReset = c.factoryHigh & 0x7F;
  const CliRun forced = Run({"fuses", "write", "--high", Hex(noReset), "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_NE(forced.err.find("RSTDISBL"), std::string::npos) << forced.err;
  EXPECT_EQ(SavedChip().fuseHigh, noReset);
  const CliRun silent = Run({"signature"});
  EXPECT_EQ(silent.exitCode, 5) << silent.out << silent.err;
}

TEST_P(PartCli, lockBitsAreWrittenReadAndClearedOnlyByAnErase) {
  const CliRun fresh = Run({"lock", "read"});
  ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
  EXPECT_NE(fresh.out.find("FF = BLB12 1, BLB11 1, BLB02 1, BLB01 1, LB2 1, LB1 1"),
            std::string::npos)
      << fresh.out;

  // FC clears the two lowest bits, LB2 and LB1, which blocks both further programming and reading
  // back.
  const CliRun write = Run({"lock", "write", "FC"});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_EQ(SavedChip().lockBits, 0xFC);
  const CliRun locked = Run({"lock", "read"});
  EXPECT_NE(locked.out.find("FC = BLB12 1, BLB11 1, BLB02 1, BLB01 1, LB2 0, LB1 0"),
            std::string::npos)
      << locked.out;

  const std::string out = dir_ + "/out.hex";
  const std::string eeprom =
      WriteFile("data.eep", testing::Lines({testing::Data(0, {0x01}), testing::kEnd}));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  // Reading and writing are refused with 9, as the chip is locked. Writing FF is refused as a
  // wrong call with 2: a lock bit can be programmed to 0, but only a chip erase brings it back to
  // 1.
  for (const Case& k : {Case{{"read", out}, 9}, Case{{"eeprom", "read", out}, 9},
                        Case{{"eeprom", "write", eeprom}, 9}, Case{{"lock", "write", "FF"}, 2}}) {
    const CliRun run = Run(k.args);
    EXPECT_EQ(run.exitCode, k.exitCode) << k.args[0] << " " << k.args[1] << ": " << run.err;
    EXPECT_EQ(SavedChip().lockBits, 0xFC);
  }
  EXPECT_FALSE(std::filesystem::exists(out));

  // Flashing works on the locked chip because it begins with a chip erase, which sets the lock
  // bits back to FF.
  ASSERT_EQ(Run({"flash", Fixture("blink_2k.hex")}).exitCode, 0);
  EXPECT_EQ(SavedChip().lockBits, 0xFF);
}

// Runs the seven PartCli tests once for each row of kParts. The id becomes the end of the test's
// name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Parts, PartCli, ::testing::ValuesIn(kParts),
                         [](const ::testing::TestParamInfo<PartCase>& info) {
                           return std::string(info.param.id);
                         });

using CliInput = CliFixture;

TEST_F(CliInput, eepFileForFlashIsRefusedAndPointedToEepromWrite) {
  SeedChip([](sim::ChipState& chip) { chip.flash.fill(0x5A); });
  const std::string before = ReadWhole(state_);
  // Well-formed HEX with two data bytes, so the refusal cannot come from a damaged or empty file.
  // The same file is accepted by eeprom write at the end.
  const std::string file =
      WriteFile("settings.eep", testing::Lines({testing::Data(0, {0x01, 0x02}), testing::kEnd}));
  const CliRun run = Run({"flash", file});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find("eeprom write"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("simulierter"), std::string::npos) << "the port was opened: " << run.err;
  EXPECT_EQ(ReadWhole(state_), before);
  // Where it belongs, it is taken.
  EXPECT_EQ(Run({"eeprom", "write", file}).exitCode, 0);
}

// As the flash path refuses one: before the port, the chip and its EEPROM untouched.
TEST_F(CliInput, eepromFileWithoutDataIsRefusedBeforeThePort) {
  SeedChip([](sim::ChipState& chip) { chip.eeprom.fill(0x33); });
  const std::string before = ReadWhole(state_);
  // Three ways to hold no data: an end record alone, and an address record of either kind before
  // it. An address record sets where data would go but brings none.
  for (const std::string& text :
       {testing::Lines({testing::kEnd}), testing::Lines({testing::LinearBase(0), testing::kEnd}),
        testing::Lines({testing::SegmentBase(0x1000), testing::kEnd})}) {
    const CliRun run = Run({"eeprom", "write", WriteFile("empty.eep", text)});
    EXPECT_EQ(run.exitCode, 3) << text << run.err;
    EXPECT_NE(run.err.find("Datei enthält keine Daten für das EEPROM: " + dir_ + "/empty.eep"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("simulierter"), std::string::npos) << "the port was opened: " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadWhole(state_), before);
  }
}

TEST_F(CliInput, valuesOutsideWhatTheOptionsTakeAreUsageErrorsBeforeThePort) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Repeated options are refused even if both values agree, as with --port sim, and across
  // spellings, as with --lang de and --lang=de.
  const Case cases[] = {
      {{"signature", "--part", "m9"}, "--part m9: kein bekannter Chip; erwartet auto, m8, "},
      {{"signature", "--part", "ATmega9"}, "m328p"},
      {{"signature", "--part", ""}, "m328p"},
      {{"fuses", "write", "--low", "E"}, "--low E: erwartet genau zwei Hexziffern"},
      {{"fuses", "write", "--low", "0xE1"}, "--low 0xE1: erwartet genau zwei Hexziffern"},
      {{"fuses", "write", "--high", "DFF"}, "--high DFF: erwartet genau zwei Hexziffern"},
      {{"fuses", "write", "--ext", "G1"}, "--ext G1: erwartet genau zwei Hexziffern"},
      {{"fuses", "write", "--low", " E1"}, "erwartet genau zwei Hexziffern"},
      {{"lock", "write", "F"}, "lock write F: erwartet genau zwei Hexziffern"},
      {{"lock", "write", "FCC"}, "lock write FCC: erwartet genau zwei Hexziffern"},
      {{"signature", "--wait", "0x1"}, "--wait 0x1: erwartet Sekunden von 0 bis 3600"},
      // The second of an option would silently win over the first.
      {{"fuses", "write", "--low", "E4", "--low", "E1"}, "--low doppelt angegeben"},
      {{"fuses", "write", "--low", "E4", "--dry-run", "--dry-run"}, "--dry-run doppelt angegeben"},
      {{"fuses", "write", "--high", "D9", "--force", "--force"}, "--force doppelt angegeben"},
      {{"flash", "x.hex", "--fast", "--fast"}, "--fast doppelt angegeben"},
      {{"signature", "--part", "m8", "--part", "auto"}, "--part doppelt angegeben"},
      {{"signature", "--port", "sim", "--port", "sim"}, "--port doppelt angegeben"},
      {{"signature", "--sim-state", "a", "--sim-state", "b"}, "--sim-state doppelt angegeben"},
      {{"signature", "--wait", "1", "--wait", "2"}, "--wait doppelt angegeben"},
      {{"signature", "--lang", "de", "--lang=de"}, "--lang doppelt angegeben"},
  };
  for (const Case& k : cases) {
    const CliRun run = Run(k.args);
    EXPECT_EQ(run.exitCode, 2) << k.says << ": " << run.err;
    EXPECT_NE(run.err.find(k.says), std::string::npos) << run.err;
    // This test seeds no chip, so a state file here would be the trace of a run that got as far as
    // the simulator.
    EXPECT_FALSE(std::filesystem::exists(state_)) << k.says;
  }
}

// As KORVANE_SIM_PART takes them: the id or the data sheet's name, in any case.
TEST_F(CliInput, partIsTakenByIdOrNameInAnyCase) {
  for (const char* named : {"m8", "M8", "ATmega8", "atmega8", "auto", "AUTO", "Auto"})
    EXPECT_EQ(Run({"signature", "--part", named}).exitCode, 0) << named;
  // The name is matched in any case, but the message spells it as the data sheet does. Exit code 8
  // shows that the name was understood and compared with the chip.
  const CliRun other = Run({"signature", "--part", "ATMEGA328p"});
  EXPECT_EQ(other.exitCode, 8) << other.err;
  EXPECT_NE(other.err.find("verlangt war ein ATmega328P"), std::string::npos) << other.err;
}

TEST_F(CliInput, partThatSharesItsSignatureIsTakenWhenAskedForByName) {
  // An ATmega168PA answers as an ATmega168P does.
  Simulate(kAtmega168P);
  const CliRun byName = Run({"signature", "--part", "m168pa"});
  EXPECT_EQ(byName.exitCode, 0) << byName.err;
  EXPECT_NE(byName.out.find("Signatur:     1E 94 0B (ATmega168PA)"), std::string::npos)
      << byName.out;
  // Without --part the signature alone decides, and 1E 94 0B is reported as the ATmega168P.
  const CliRun bySignature = Run({"signature"});
  EXPECT_NE(bySignature.out.find("Signatur:     1E 94 0B (ATmega168P)"), std::string::npos)
      << bySignature.out;
  EXPECT_EQ(Run({"flash", Fixture("blink_2k.hex"), "--part", "m168pa"}).exitCode, 0);
}

// Locked fuses take the instructions and keep their bytes: the message says
// why, once.
TEST_F(CliInput, fusesLockedByLb1AreNotTakenAndTheLockBitsSaySo) {
  // FE clears only bit 0, LB1, which is enough to stop fuse writes.
  ASSERT_EQ(Run({"lock", "write", "FE"}).exitCode, 0);
  const CliRun run = Run({"fuses", "write", "--low", "E4"});
  // The chip raises no error of its own; the command fails because the fuse read back is still E1
  // and not E4.
  EXPECT_EQ(run.exitCode, 6) << run.err;
  const std::string why = "(Lock-Bits FE sperren die Fuses";
  const size_t first = run.err.find(why);
  ASSERT_NE(first, std::string::npos) << run.err;
  // Searching again from one character past the first match finds a repeat, if there is one.
  EXPECT_EQ(run.err.find(why, first + 1), std::string::npos) << run.err;
  EXPECT_EQ(SavedChip().fuseLow, 0xE1);
}

TEST_F(CliInput, extendedFuseOnAPartWithoutOneIsRefused) {
  const CliRun run = Run({"fuses", "write", "--ext", "FF"});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_EQ(run.out, "");
  // Compares the whole chip with the factory state, so a write to another fuse or memory would be
  // noticed as well.
  EXPECT_EQ(SavedChip(), sim::FactoryChip());
}

}  // namespace
}  // namespace korvane
