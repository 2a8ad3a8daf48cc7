// SPDX-License-Identifier: GPL-3.0-or-later
#include "parts/parts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace korvane {
namespace {

// Each part's numbers as its data sheet prints them, typed out again here so
// that a slip in the table shows up as a mismatch rather than agreeing with
// itself. The simulated chip will read the same table, so this is the check.
struct DataSheetRow {
  std::string_view id;
  std::string_view name;
  std::array<uint8_t, 3> signature;
  std::string_view foundBySignature;  // a PA part answers like its P part
  uint32_t flashBytes;
  int flashPageWords;
  int eepromBytes;
  int eepromPageBytes;
  bool pollRdyBsy;
  uint8_t lowFactory;
  uint8_t highFactory;
  bool hasExtended;
  uint8_t extendedFactory;
  uint8_t lockUnprogrammed;
  int lockBitsUsed;
  int calibrationBytes;
  uint32_t flashUs, eepromUs, eraseUs, fuseUs;
  // Low and high fuse after each preset, starting from the factory bytes.
  uint8_t crystalLow, crystalHigh;
  uint8_t internalLow, internalHigh;
};

std::ostream& operator<<(std::ostream& out, const DataSheetRow& row) { return out << row.id; }

// clang-format off
const DataSheetRow kRows[] = {
  // id      name          signature          found     flash  pg  ee   eepg poll   lo    hi    ext    ext   lock  lb cal flash eeprom erase fuse  crystal    internal
  {"m8",     "ATmega8",    {0x1E,0x93,0x07}, "m8",     8192,  32, 512,  0, false, 0xE1, 0xD9, false, 0xFF, 0xFF, 6, 4, 4500, 9000, 9000, 4500, 0xBF,0xDF, 0xA4,0xDF},
  {"m48",    "ATmega48",   {0x1E,0x92,0x05}, "m48",    4096,  32, 256,  4, true,  0x62, 0xDF, true,  0xFF, 0xFF, 2, 1, 4500, 3600, 9000,    0, 0xFF,0xDF, 0xE2,0xDF},
  {"m88",    "ATmega88",   {0x1E,0x93,0x0A}, "m88",    8192,  32, 512,  4, true,  0x62, 0xDF, true,  0xF9, 0xFF, 6, 1, 4500, 3600, 9000,    0, 0xFF,0xDF, 0xE2,0xDF},
  {"m168",   "ATmega168",  {0x1E,0x94,0x06}, "m168",   16384, 64, 512,  4, true,  0x62, 0xDF, true,  0xF9, 0xFF, 6, 1, 4500, 3600, 9000,    0, 0xFF,0xDF, 0xE2,0xDF},
  {"m48p",   "ATmega48P",  {0x1E,0x92,0x0A}, "m48p",   4096,  32, 256,  4, true,  0x62, 0xDF, true,  0xFF, 0xFF, 2, 1, 4500, 3600, 9000,    0, 0xFF,0xDF, 0xE2,0xDF},
  {"m88p",   "ATmega88P",  {0x1E,0x93,0x0F}, "m88p",   8192,  32, 512,  4, true,  0x62, 0xDF, true,  0xF9, 0xFF, 6, 1, 4500, 3600, 9000,    0, 0xFF,0xDF, 0xE2,0xDF},
  {"m168p",  "ATmega168P", {0x1E,0x94,0x0B}, "m168p",  16384, 64, 512,  4, true,  0x62, 0xDF, true,  0xF9, 0xFF, 6, 1, 4500, 3600, 9000,    0, 0xFF,0xDF, 0xE2,0xDF},
  {"m48pa",  "ATmega48PA", {0x1E,0x92,0x0A}, "m48p",   4096,  32, 256,  4, true,  0x62, 0xDF, true,  0xFF, 0xFF, 2, 1, 4500, 3600, 9000, 4500, 0xFF,0xDF, 0xE2,0xDF},
  {"m88pa",  "ATmega88PA", {0x1E,0x93,0x0F}, "m88p",   8192,  32, 512,  4, true,  0x62, 0xDF, true,  0xF9, 0xFF, 6, 1, 4500, 3600, 9000, 4500, 0xFF,0xDF, 0xE2,0xDF},
  {"m168pa", "ATmega168PA",{0x1E,0x94,0x0B}, "m168p",  16384, 64, 512,  4, true,  0x62, 0xDF, true,  0xF9, 0xFF, 6, 1, 4500, 3600, 9000, 4500, 0xFF,0xDF, 0xE2,0xDF},
  {"m328",   "ATmega328",  {0x1E,0x95,0x14}, "m328",   32768, 64, 1024, 4, true,  0x62, 0xD9, true,  0xFF, 0xFF, 6, 1, 4500, 3600, 9000, 4500, 0xFF,0xD9, 0xE2,0xD9},
  {"m328p",  "ATmega328P", {0x1E,0x95,0x0F}, "m328p",  32768, 64, 1024, 4, true,  0x62, 0xD9, true,  0xFF, 0xFF, 6, 1, 4500, 3600, 9000, 4500, 0xFF,0xD9, 0xE2,0xD9},
  {"m16",    "ATmega16",   {0x1E,0x94,0x03}, "m16",    16384, 64, 512,  0, true,  0xE1, 0x99, false, 0xFF, 0xFF, 6, 4, 4500, 9000, 9000, 4500, 0xFF,0x99, 0xE4,0x99},
  {"m32",    "ATmega32",   {0x1E,0x95,0x02}, "m32",    32768, 64, 1024, 0, true,  0xE1, 0x99, false, 0xFF, 0xFF, 6, 4, 4500, 9000, 9000, 4500, 0xFF,0x99, 0xE4,0x99},
};
// clang-format on

int NamedBits(const BitNames& names) {
  int count = 0;
  for (std::string_view name : names) count += name.empty() ? 0 : 1;
  return count;
}

class DataSheetFacts : public testing::TestWithParam<DataSheetRow> {};

TEST_P(DataSheetFacts, tableMatchesDataSheet) {
  const DataSheetRow& row = GetParam();
  const Part* part = FindPartById(row.id);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->name, row.name);
  EXPECT_EQ(part->signature, row.signature);
  EXPECT_EQ(part->flashBytes, row.flashBytes);
  EXPECT_EQ(part->flashPageWords, row.flashPageWords);
  EXPECT_EQ(part->eepromBytes, row.eepromBytes);
  EXPECT_EQ(part->eepromPageBytes, row.eepromPageBytes);
  EXPECT_EQ(part->pollRdyBsy, row.pollRdyBsy);
  EXPECT_TRUE(part->low.present);
  EXPECT_TRUE(part->high.present);
  EXPECT_EQ(part->low.factory, row.lowFactory);
  EXPECT_EQ(part->high.factory, row.highFactory);
  EXPECT_EQ(part->extended.present, row.hasExtended);
  if (row.hasExtended) {
    EXPECT_EQ(part->extended.factory, row.extendedFactory);
  }
  EXPECT_EQ(part->lock.unprogrammed, row.lockUnprogrammed);
  EXPECT_EQ(NamedBits(part->lock.bits), row.lockBitsUsed);
  EXPECT_EQ(part->calibrationBytes, row.calibrationBytes);
  EXPECT_EQ(part->waits.flashUs, row.flashUs);
  EXPECT_EQ(part->waits.eepromUs, row.eepromUs);
  EXPECT_EQ(part->waits.eraseUs, row.eraseUs);
  EXPECT_EQ(part->waits.fuseUs, row.fuseUs);
}

TEST_P(DataSheetFacts, presetsFromFactoryGiveTheDataSheetClock) {
  const DataSheetRow& row = GetParam();
  const Part* part = FindPartById(row.id);
  ASSERT_NE(part, nullptr);
  const FusePair factory{row.lowFactory, row.highFactory};
  const FusePair crystal = ApplyClockPreset(part->externalCrystal, factory);
  EXPECT_EQ(crystal.low, row.crystalLow);
  EXPECT_EQ(crystal.high, row.crystalHigh);
  const FusePair internal = ApplyClockPreset(part->internal8MHz, factory);
  EXPECT_EQ(internal.low, row.internalLow);
  EXPECT_EQ(internal.high, row.internalHigh);
}

TEST_P(DataSheetFacts, signatureFindsThePartThatAnswersWithIt) {
  const DataSheetRow& row = GetParam();
  const Part* found = FindPartBySignature(row.signature);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->id, row.foundBySignature);
}

INSTANTIATE_TEST_SUITE_P(Chips, DataSheetFacts, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<DataSheetRow>& info) {
                           return std::string(info.param.id);
                         });

TEST(PartTable, listsExactlyTheRowsCheckedAgainstDataSheets) {
  std::set<std::string_view> listed, checked;
  for (const Part* part : AllParts()) EXPECT_TRUE(listed.insert(part->id).second) << part->id;
  for (const DataSheetRow& row : kRows) checked.insert(row.id);
  EXPECT_EQ(listed, checked);
}

TEST(PartTable, atmega8IsTheListedRow) {
  EXPECT_EQ(FindPartById("m8"), &kAtmega8);
  EXPECT_EQ(FindPartBySignature({0x1E, 0x93, 0x07}), &kAtmega8);
}

TEST(PartTable, unknownSignaturesFindNothing) {
  // No chip answering, MISO stuck high, and a neighbour (ATmega8535) not in the table.
  const std::array<uint8_t, 3> unknown[] = {
      {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x1E, 0x93, 0x08}, {0x1E, 0x07, 0x93}};
  for (const auto& signature : unknown) EXPECT_EQ(FindPartBySignature(signature), nullptr);
}

TEST(PartTable, idsMatchExactly) {
  for (std::string_view id : {"", "m", "M8", "m8 ", "atmega8", "ATmega8", "M16", "m32a", "m328pb"})
    EXPECT_EQ(FindPartById(id), nullptr) << '"' << id << '"';
}

TEST(PartTable, usersNameAPartByIdOrNameInAnyCase) {
  for (std::string_view text : {"m328p", "M328P", "ATmega328P", "atmega328p"})
    EXPECT_EQ(FindPartByIdOrName(text), &kAtmega328P) << text;
  EXPECT_EQ(FindPartByIdOrName("m168pa"), &kAtmega168PA);
  for (std::string_view text : {"", "m", "m328p ", "ATmega328", "328p", "m32a"})
    EXPECT_NE(FindPartByIdOrName(text), &kAtmega328P) << '"' << text << '"';
  for (std::string_view text : {"", "m", "m328p ", "328p", "m32a", "ATmega"})
    EXPECT_EQ(FindPartByIdOrName(text), nullptr) << '"' << text << '"';
}

// A signature names one die: parts that share one must not differ in anything
// the programmer acts on, or the first match would be programmed wrongly.
TEST(PartTable, partsSharingASignatureDifferOnlyInWaitsTheyCanPollFor) {
  for (const Part* a : AllParts()) {
    for (const Part* b : AllParts()) {
      if (a == b || a->signature != b->signature) continue;
      SCOPED_TRACE(std::string(a->id) + " / " + std::string(b->id));
      // Only a P part and its PA successor may share one.
      const bool aFirst = a->id.size() < b->id.size();
      const std::string shorter(aFirst ? a->id : b->id), longer(aFirst ? b->id : a->id);
      EXPECT_TRUE(shorter.ends_with('p') && longer == shorter + "a");
      EXPECT_EQ(a->flashBytes, b->flashBytes);
      EXPECT_EQ(a->flashPageWords, b->flashPageWords);
      EXPECT_EQ(a->eepromBytes, b->eepromBytes);
      EXPECT_EQ(a->eepromPageBytes, b->eepromPageBytes);
      EXPECT_EQ(a->low.factory, b->low.factory);
      EXPECT_EQ(a->low.bits, b->low.bits);
      EXPECT_EQ(a->high.factory, b->high.factory);
      EXPECT_EQ(a->high.bits, b->high.bits);
      EXPECT_EQ(a->extended.present, b->extended.present);
      EXPECT_EQ(a->extended.bits, b->extended.bits);
      EXPECT_EQ(a->lock.bits, b->lock.bits);
      EXPECT_EQ(a->calibrationBytes, b->calibrationBytes);
      EXPECT_EQ(a->waits.flashUs, b->waits.flashUs);
      EXPECT_EQ(a->waits.eepromUs, b->waits.eepromUs);
      EXPECT_EQ(a->waits.eraseUs, b->waits.eraseUs);
      // Only t_WD_FUSE may be missing from one data sheet, and then polling must exist.
      if (a->waits.fuseUs != b->waits.fuseUs) {
        EXPECT_TRUE(a->pollRdyBsy);
        EXPECT_TRUE(b->pollRdyBsy);
      }
      EXPECT_EQ(a->pollRdyBsy, b->pollRdyBsy);
    }
  }
}

// Each family's "Device Clocking Options Select" table, at the low fuse
// values that matter: factory, both presets, and the edges of each range.
TEST(PartTable, lowFuseSelectsTheDataSheetsClock) {
  using K = ClockSource::Kind;
  struct Case {
    std::string_view id;
    uint8_t low;
    K kind;
    uint32_t hz;
  };
  // clang-format off
  const Case cases[] = {
      {"m8", 0xE1, K::Internal, 1'000'000}, {"m8", 0xE2, K::Internal, 2'000'000},
      {"m8", 0xA3, K::Internal, 4'000'000}, {"m8", 0xA4, K::Internal, 8'000'000},
      {"m8", 0xE0, K::ExternalClock, 0},    {"m8", 0xE5, K::ExternalRc, 0},
      {"m8", 0xE8, K::ExternalRc, 0},       {"m8", 0xE9, K::LowFrequencyCrystal, 0},
      {"m8", 0xEA, K::Crystal, 0},          {"m8", 0xBF, K::Crystal, 0},
      {"m32", 0xE1, K::Internal, 1'000'000}, {"m16", 0x24, K::Internal, 8'000'000},
      // x8: CKDIV8 (bit 7) programmed divides the internal clock by eight.
      {"m328p", 0x62, K::Internal, 1'000'000}, {"m328p", 0xE2, K::Internal, 8'000'000},
      {"m88", 0x63, K::Internal, 16'000},     {"m88", 0xE3, K::Internal, 128'000},
      {"m168", 0xE0, K::ExternalClock, 0},    {"m168", 0xE1, K::Reserved, 0},
      {"m48", 0xE4, K::LowFrequencyCrystal, 0}, {"m48", 0xE5, K::LowFrequencyCrystal, 0},
      {"m328", 0xE6, K::Crystal, 0},          {"m328", 0xE8, K::Crystal, 0},
      {"m328p", 0xFF, K::Crystal, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Part* part = FindPartById(c.id);
    ASSERT_NE(part, nullptr) << c.id;
    const ClockSource source = SelectedClock(*part, c.low);
    EXPECT_EQ(source.kind, c.kind) << c.id << " low " << int{c.low};
    EXPECT_EQ(source.hz, c.hz) << c.id << " low " << int{c.low};
  }
}

TEST(PartTable, largestSizesAreThe32KParts) {
  EXPECT_EQ(kLargestFlashBytes, 32u * 1024);
  EXPECT_EQ(kLargestEepromBytes, 1024u);
}

bool IsClockBit(std::string_view name) {
  return name.starts_with("CKSEL") || name.starts_with("SUT") || name == "CKDIV8";
}

TEST(PartTable, presetsChangeOnlyClockBitsOutsideTheAtmega8) {
  for (const Part* part : AllParts()) {
    if (part == &kAtmega8) continue;
    for (const ClockPreset* preset : {&part->externalCrystal, &part->internal8MHz}) {
      SCOPED_TRACE(std::string(part->id) +
                   (preset == &part->externalCrystal ? " crystal" : " 8 MHz"));
      EXPECT_EQ(preset->highMask, 0);
      EXPECT_EQ(preset->highValue, 0);
      EXPECT_EQ(preset->lowValue & ~preset->lowMask, 0);
      for (int bit = 7; bit >= 0; --bit) {
        if ((preset->lowMask >> bit & 1) == 0) continue;
        EXPECT_TRUE(IsClockBit(part->low.bits[7 - bit])) << "bit " << bit;
      }
      // Whatever else was read stays as it was.
      const FusePair kept = ApplyClockPreset(*preset, {0x40, 0x5A});
      EXPECT_EQ(kept.low & ~preset->lowMask, 0x40 & ~preset->lowMask);
      EXPECT_EQ(kept.high, 0x5A);
    }
  }
}

TEST(PartTable, atmega8PresetsAreWholeBytesWhateverWasRead) {
  for (const FusePair read : {FusePair{0x00, 0x00}, FusePair{0xFF, 0xFF}, FusePair{0xE1, 0xD9}}) {
    const FusePair crystal = ApplyClockPreset(kAtmega8.externalCrystal, read);
    EXPECT_EQ(crystal.high, 0xDF);
    EXPECT_EQ(crystal.low, 0xBF);
    const FusePair internal = ApplyClockPreset(kAtmega8.internal8MHz, read);
    EXPECT_EQ(internal.high, 0xDF);
    EXPECT_EQ(internal.low, 0xA4);
  }
}

// The bit layouts of the x8 family, the ATmega8 and the ATmega16, bit 7 first.
struct BitNameRow {
  std::string_view id;
  char byte;  // 'l', 'h', 'e', or 'k' for the lock byte
  BitNames names;
};

// clang-format off
const BitNameRow kBitNameRows[] = {
  {"m8",    'l', {"BODLEVEL", "BODEN", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"}},
  {"m8",    'h', {"RSTDISBL", "WDTON", "SPIEN", "CKOPT", "EESAVE", "BOOTSZ1", "BOOTSZ0", "BOOTRST"}},
  {"m8",    'e', {"", "", "", "", "", "", "", ""}},
  {"m8",    'k', {"", "", "BLB12", "BLB11", "BLB02", "BLB01", "LB2", "LB1"}},
  {"m48",   'l', {"CKDIV8", "CKOUT", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"}},
  {"m48",   'h', {"RSTDISBL", "DWEN", "SPIEN", "WDTON", "EESAVE", "BODLEVEL2", "BODLEVEL1", "BODLEVEL0"}},
  {"m48",   'e', {"", "", "", "", "", "", "", "SELFPRGEN"}},
  {"m48",   'k', {"", "", "", "", "", "", "LB2", "LB1"}},
  {"m168p", 'h', {"RSTDISBL", "DWEN", "SPIEN", "WDTON", "EESAVE", "BODLEVEL2", "BODLEVEL1", "BODLEVEL0"}},
  {"m168p", 'e', {"", "", "", "", "", "BOOTSZ1", "BOOTSZ0", "BOOTRST"}},
  {"m168p", 'k', {"", "", "BLB12", "BLB11", "BLB02", "BLB01", "LB2", "LB1"}},
  {"m328p", 'l', {"CKDIV8", "CKOUT", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"}},
  {"m328p", 'h', {"RSTDISBL", "DWEN", "SPIEN", "WDTON", "EESAVE", "BOOTSZ1", "BOOTSZ0", "BOOTRST"}},
  {"m328p", 'e', {"", "", "", "", "", "BODLEVEL2", "BODLEVEL1", "BODLEVEL0"}},
  {"m16",   'l', {"BODLEVEL", "BODEN", "SUT1", "SUT0", "CKSEL3", "CKSEL2", "CKSEL1", "CKSEL0"}},
  {"m16",   'h', {"OCDEN", "JTAGEN", "SPIEN", "CKOPT", "EESAVE", "BOOTSZ1", "BOOTSZ0", "BOOTRST"}},
  {"m16",   'k', {"", "", "BLB12", "BLB11", "BLB02", "BLB01", "LB2", "LB1"}},
};
// clang-format on

TEST(PartTable, bitNamesMatchDataSheetTables) {
  for (const BitNameRow& row : kBitNameRows) {
    SCOPED_TRACE(std::string(row.id) + " " + row.byte);
    const Part* part = FindPartById(row.id);
    ASSERT_NE(part, nullptr);
    const BitNames& names = row.byte == 'l'   ? part->low.bits
                            : row.byte == 'h' ? part->high.bits
                            : row.byte == 'e' ? part->extended.bits
                                              : part->lock.bits;
    EXPECT_EQ(names, row.names);
  }
}

// Names and factory values come from different columns of the same table;
// these are the relations between them every part obeys.
TEST(PartTable, factoryValuesAgreeWithBitNames) {
  for (const Part* part : AllParts()) {
    SCOPED_TRACE(part->id);
    // SPIEN ships programmed, or serial programming could never start.
    EXPECT_EQ(part->high.bits[7 - 5], "SPIEN");
    EXPECT_EQ(part->high.factory >> 5 & 1, 0);
    for (const FuseByte* fuse : {&part->low, &part->high, &part->extended}) {
      if (!fuse->present) {
        EXPECT_EQ(NamedBits(fuse->bits), 0);
        continue;
      }
      for (int bit = 7; bit >= 0; --bit) {
        if (fuse->bits[7 - bit].empty()) {
          EXPECT_EQ(fuse->factory >> bit & 1, 1) << "bit " << bit;
        }
      }
    }
    for (int bit = 7; bit >= 0; --bit) {
      if (part->lock.bits[7 - bit].empty()) {
        EXPECT_EQ(part->lock.unprogrammed >> bit & 1, 1) << "lock bit " << bit;
      }
    }
  }
}

}  // namespace
}  // namespace korvane
