// SPDX-License-Identifier: GPL-3.0-or-later
// The EEPROM as a job: only bytes that differ are written (bytewise or by
// pages, as the part has it), every byte of the file is read back, and the
// lock bits and the part's size are checked before anything is written.
#include "isp/eeprom.h"

#include <gtest/gtest.h>

#include <set>

#include "isp/messages.h"
#include "sim/sim.h"
#include "tests/support/hex_text.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

using Instruction = std::array<uint8_t, 4>;

class Eeprom : public testing::SimTarget {
 protected:
  static std::vector<Instruction> Only(std::initializer_list<uint8_t> ops) {
    std::vector<Instruction> out;
    for (const auto& i : Instructions())
      for (uint8_t op : ops)
        if (i[0] == op) out.push_back(i);
    return out;
  }
};

// A file as toolchains write it: some bytes set, gaps between them.
std::vector<int> Image(size_t size, uint32_t seed) {
  std::vector<int> image(size, -1);
  const std::vector<uint8_t> pattern = testing::Pattern(size, seed);
  for (size_t at = 0; at < size; ++at)
    if (at % 7 != 3) image[at] = pattern[at];
  return image;
}

TEST_F(Eeprom, roundTripWritesOnlyTheBytesThatDiffer) {
  for (const Part* part : {&kAtmega8, &kAtmega16, &kAtmega328P, &kAtmega88}) {
    SCOPED_TRACE(std::string(part->name));
    StartPart(*part);
    const std::vector<int> image = Image(part->eepromBytes, 3);
    // The chip already holds every other set byte of the file; the gaps
    // hold something the write must leave alone.
    auto& chip = sim::Chip().eeprom;
    int differ = 0, same = 0;
    std::set<int> pagesToWrite;
    for (size_t at = 0; at < image.size(); ++at) {
      if (image[at] < 0) {
        chip[at] = 0x5A;
      } else if (at % 2 == 0) {
        chip[at] = static_cast<uint8_t>(image[at]);
        ++same;
      } else {
        chip[at] = static_cast<uint8_t>(~image[at]);
        ++differ;
        if (part->eepromPageBytes != 0)
          pagesToWrite.insert(static_cast<int>(at) / part->eepromPageBytes);
      }
    }
    std::vector<int> position;
    IspReport report;
    report.progressPosition = [&](int p) { position.push_back(p); };

    const EepromResult written = WriteEeprom(job, image, report);

    ASSERT_EQ(written.outcome, EepromOutcome::Done) << EepromFailureText(job, written);
    EXPECT_EQ(written.bytesWritten, differ);
    EXPECT_EQ(written.bytesUnchanged, same);
    EXPECT_EQ(EepromFailureText(job, written), "");
    for (size_t at = 0; at < image.size(); ++at)
      ASSERT_EQ(chip[at], image[at] < 0 ? 0x5A : image[at]) << "address " << at;
    if (part->eepromPageBytes == 0) {
      EXPECT_EQ(Only({0xC0}).size(), static_cast<size_t>(differ));
      EXPECT_TRUE(Only({0xC1, 0xC2}).empty());
    } else {
      EXPECT_TRUE(Only({0xC0}).empty());
      EXPECT_EQ(Only({0xC1}).size(), static_cast<size_t>(differ));
      std::set<int> pagesWritten;
      for (const Instruction& i : Only({0xC2}))
        pagesWritten.insert((i[1] << 8 | i[2]) / part->eepromPageBytes);
      EXPECT_EQ(pagesWritten, pagesToWrite);
      EXPECT_EQ(Only({0xC2}).size(), pagesToWrite.size());
    }
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
    ASSERT_FALSE(position.empty());
    EXPECT_EQ(position.back(), 0);

    const EepromResult read = ReadEeprom(job, IspReport{});
    ASSERT_EQ(read.outcome, EepromOutcome::Done) << EepromFailureText(job, read);
    ASSERT_EQ(read.bytes.size(), part->eepromBytes);
    for (size_t at = 0; at < image.size(); ++at)
      EXPECT_EQ(read.bytes[at], chip[at]) << "address " << at;
  }
}

TEST_F(Eeprom, aFileTheChipAlreadyHoldsWritesNothing) {
  const std::vector<int> image = Image(64, 5);
  for (size_t at = 0; at < image.size(); ++at)
    if (image[at] >= 0) sim::Chip().eeprom[at] = static_cast<uint8_t>(image[at]);
  const EepromResult result = WriteEeprom(job, image, IspReport{});
  EXPECT_EQ(result.outcome, EepromOutcome::Done);
  EXPECT_EQ(result.bytesWritten, 0);
  EXPECT_TRUE(Only({0xC0, 0xC1, 0xC2}).empty());
}

TEST_F(Eeprom, nothingIsWrittenThatTheChipCannotTake) {
  struct Case {
    const char* what;
    const Part* part;
    uint8_t lock;
    size_t highest;
    EepromOutcome write, read;
    const char* text;
  };
  const Case cases[] = {
      {"one byte past 512", &kAtmega8, 0xFF, 512, EepromOutcome::TooLarge, EepromOutcome::Done,
       "Die Datei reicht bis EEPROM-Adresse 0x0200, der ATmega8 hat 512 Bytes EEPROM; nichts "
       "geschrieben"},
      {"a 1 KB file for a 256-byte part", &kAtmega48, 0xFF, 1023, EepromOutcome::TooLarge,
       EepromOutcome::Done,
       "Die Datei reicht bis EEPROM-Adresse 0x03FF, der ATmega48 hat 256 Bytes EEPROM; nichts "
       "geschrieben"},
      {"LB1 forbids writing", &kAtmega8, 0xFE, 10, EepromOutcome::Locked, EepromOutcome::Done,
       "Chip gesperrt: die Lock-Bits (FE) verbieten das Schreiben des EEPROM; erst das Löschen "
       "beim Flashen gibt es frei"},
      {"LB1 and LB2 forbid reading too", &kAtmega328P, 0xFC, 10, EepromOutcome::Locked,
       EepromOutcome::Locked,
       "Chip gesperrt: die Lock-Bits (FC) verbieten Lesen und Schreiben des EEPROM; erst das "
       "Löschen beim Flashen gibt es frei"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartPart(*c.part);
    sim::Chip().eeprom.fill(0x33);
    sim::Chip().lockBits = c.lock;
    std::vector<int> image(c.highest + 1, -1);
    image[0] = 0x01;
    image[c.highest] = 0x02;

    const EepromResult result = WriteEeprom(job, image, IspReport{});

    EXPECT_EQ(result.outcome, c.write);
    EXPECT_EQ(EepromFailureText(job, result), c.text);
    EXPECT_TRUE(Only({0xC0, 0xC1, 0xC2}).empty());
    EXPECT_EQ(sim::Chip().eeprom[0], 0x33);
    EXPECT_EQ(ReadEeprom(job, IspReport{}).outcome, c.read);
  }
}

// Every byte the file sets is read back after writing; a byte the chip took
// but did not keep is named with what it holds, bytewise and by pages.
TEST_F(Eeprom, aByteThatDoesNotTakeFailsTheVerifyAndIsNamed) {
  for (const Part* part : {&kAtmega8, &kAtmega328P}) {
    SCOPED_TRACE(std::string(part->name));
    sim::Options options;
    options.part = part;
    options.signature = part->signature;
    options.fault = sim::Fault::WeakEepromByte;
    Start(options);
    sim::Chip().eeprom[0x10] = 0x33;
    std::vector<int> image(0x20, -1);
    image[0x0F] = 0x01;
    image[0x10] = 0x5A;
    image[0x11] = 0x02;

    const EepromResult result = WriteEeprom(job, image, IspReport{});

    EXPECT_EQ(result.outcome, EepromOutcome::VerifyFailed);
    EXPECT_EQ(result.badAddress, 0x10);
    EXPECT_EQ(result.actual, 0x33);
    EXPECT_EQ(result.expected, 0x5A);
    EXPECT_EQ(EepromFailureText(job, result),
              "Prüfung fehlgeschlagen: EEPROM-Adresse 0x0010 enthält 0x33 statt 0x5A");
    EXPECT_EQ(sim::Chip().eeprom[0x0F], 0x01) << "its neighbours landed";
    EXPECT_EQ(sim::Chip().eeprom[0x11], 0x02);
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();

    // A file that leaves that byte alone is written and verified.
    image[0x10] = -1;
    image[0x12] = 0x03;
    EXPECT_EQ(WriteEeprom(job, image, IspReport{}).outcome, EepromOutcome::Done);
  }
}

TEST_F(Eeprom, anotherChipIsNeitherReadNorWritten) {
  for (const auto& signature : testing::kForeignSignatures) {
    StartWithSignature(signature);
    const EepromResult write = WriteEeprom(job, {0x01, 0x02}, IspReport{});
    const EepromResult read = ReadEeprom(job, IspReport{});
    EXPECT_EQ(write.outcome, EepromOutcome::WrongChip);
    EXPECT_EQ(read.outcome, EepromOutcome::WrongChip);
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_TRUE(Only({0xA0, 0xC0, 0xC1, 0xC2}).empty());
    EXPECT_NE(EepromFailureText(job, write).find("EEPROM nicht gelesen oder geschrieben"),
              std::string::npos);
  }
  Start(sim::Options{});
  sim::SetFault(sim::Fault::NoSupply);
  EXPECT_EQ(EepromFailureText(job, WriteEeprom(job, {0x01}, IspReport{})), NoAnswerText());
}

}  // namespace
}  // namespace korvane
