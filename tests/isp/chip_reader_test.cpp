// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/chip_reader.h"

#include <gtest/gtest.h>

#include "isp/messages.h"
#include "sim/sim.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

class ChipReader : public testing::SimTarget {};

TEST_F(ChipReader, infoShowsEveryByteTheChipHolds) {
  sim::Chip().fuseLow = 0xA4;
  sim::Chip().fuseHigh = 0xDF;
  sim::Chip().lockBits = 0xFE;
  sim::Chip().calibration = {0x11, 0x22, 0x33, 0x44};

  const ChipInfo info = ReadChipInfo(job);

  EXPECT_TRUE(info.answered);
  EXPECT_EQ(info.signature, (Signature{0x1E, 0x93, 0x07}));
  EXPECT_TRUE(info.IsAtmega8());
  EXPECT_EQ(info.fuseLow, 0xA4);
  EXPECT_EQ(info.fuseHigh, 0xDF);
  EXPECT_EQ(info.lockBits & 0x3F, 0x3E);  // the two top bits read as unprogrammed or not
  EXPECT_EQ(info.calibration, (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
}

// Each part is read for the bytes it has: the extended fuse where there is
// one, as many calibration bytes as its oscillator has.
TEST_F(ChipReader, infoReadsWhatEachPartHas) {
  for (const Part* part : {&kAtmega8, &kAtmega48, &kAtmega168, &kAtmega328P, &kAtmega32}) {
    SCOPED_TRACE(std::string(part->name));
    StartPart(*part);
    sim::Chip().fuseExtended = 0xFE;  // bit 0 is one every extended byte has
    sim::Chip().calibration = {0x11, 0x22, 0x33, 0x44};

    const ChipInfo info = ReadChipInfo(job);

    ASSERT_TRUE(info.answered);
    EXPECT_EQ(info.part, part);
    EXPECT_EQ(info.fuseLow, part->low.factory);
    EXPECT_EQ(info.fuseHigh, part->high.factory);
    size_t extendedReads = 0, calibrationReads = 0;
    for (const auto& i : Instructions()) {
      extendedReads += i == std::array<uint8_t, 4>{0x50, 0x08, 0x00, 0x00};
      calibrationReads += i[0] == 0x38;
    }
    EXPECT_EQ(extendedReads, part->extended.present ? 1u : 0u);
    EXPECT_EQ(info.fuseExtended, part->extended.present ? 0xFE : 0xFF);
    EXPECT_EQ(calibrationReads, part->calibrationBytes);
    const std::array<uint8_t, 4> all{0x11, 0x22, 0x33, 0x44};
    for (size_t i = 0; i < info.calibration.size(); ++i)
      EXPECT_EQ(info.calibration[i], i < part->calibrationBytes ? all[i] : 0) << i;
    EXPECT_EQ(sim::Count().unknownInstructions, 0u);
  }
}

TEST_F(ChipReader, theWholeFlashOfEachPartIsRead) {
  for (const Part* part : {&kAtmega48, &kAtmega168, &kAtmega328P, &kAtmega16}) {
    SCOPED_TRACE(std::string(part->name));
    StartPart(*part);
    sim::Chip().flash[part->flashBytes - 1] = 0x42;
    std::vector<int> maximum;
    IspReport report;
    report.progressMaximum = [&](int m) { maximum.push_back(m); };

    const FlashContents contents = ReadFlash(job, report);

    ASSERT_EQ(contents.outcome, ReadOutcome::Read);
    ASSERT_EQ(contents.bytes.size(), part->flashBytes);
    EXPECT_EQ(contents.bytes.back(), 0x42);
    EXPECT_EQ(maximum, std::vector<int>{static_cast<int>(part->flashBytes / 64)});
  }
}

TEST_F(ChipReader, onlyTheAtmega8sSignatureIsAnAtmega8) {
  struct Case {
    Signature signature;
    bool atmega8;
    const char* text;
  };
  for (const Case c :
       {Case{{0x1E, 0x93, 0x07}, true, "1E 93 07"},
        Case{{0x1E, 0x93, 0x0A}, false, "1E 93 0A"},  // ATmega88: the third byte
        Case{{0x1E, 0x95, 0x0F}, false, "1E 95 0F"}, Case{{0x1F, 0x93, 0x07}, false, "1F 93 07"},
        Case{{0x00, 0x00, 0x00}, false, "00 00 00"}, Case{{0xFF, 0xFF, 0xFF}, false, "FF FF FF"}}) {
    EXPECT_EQ(IsAtmega8(c.signature), c.atmega8) << c.text;
    EXPECT_EQ(SignatureText(c.signature), c.text);
    StartWithSignature(c.signature);
    EXPECT_EQ(ReadChipInfo(job).signature, c.signature) << c.text;
  }
}

TEST_F(ChipReader, flashIsReadToItsLastByte) {
  sim::Chip().flash.fill(0xFF);
  sim::Chip().flash[0] = 0x12;
  sim::Chip().flash[8191] = 0x42;
  std::vector<int> positions;
  IspReport report;
  report.progressPosition = [&](int p) { positions.push_back(p); };

  const FlashContents contents = ReadFlash(job, report);

  EXPECT_EQ(contents.outcome, ReadOutcome::Read);
  ASSERT_EQ(contents.bytes.size(), 8192u);
  EXPECT_EQ(contents.bytes[0], 0x12);
  EXPECT_EQ(contents.bytes[8191], 0x42);
  ASSERT_GE(positions.size(), 2u);
  EXPECT_EQ(positions[positions.size() - 2], 128);
  EXPECT_EQ(positions.back(), 0);
}

TEST_F(ChipReader, lockBitsThatStopVerificationRefuseTheRead) {
  // Programmed bits are 0: LB2 (bit 1) stops reading back, LB1 (bit 0) alone
  // only stops writing.
  struct Case {
    uint8_t lock;
    ReadOutcome outcome;
  };
  for (const Case c : {Case{0xFF, ReadOutcome::Read}, Case{0xFE, ReadOutcome::Read},
                       Case{0xFC, ReadOutcome::Locked}}) {
    Start(sim::Options{});
    sim::Chip().flash.fill(0x77);
    sim::Chip().lockBits = c.lock;

    const FlashContents contents = ReadFlash(job, IspReport{});

    EXPECT_EQ(contents.outcome, c.outcome) << int(c.lock);
    if (c.outcome == ReadOutcome::Locked) {
      EXPECT_TRUE(contents.bytes.empty());
      EXPECT_EQ(contents.lockBits & 0x03, 0x00);
    } else {
      EXPECT_EQ(contents.bytes.at(4000), 0x77);
    }
  }
  EXPECT_TRUE(LockForbidsReading(0xFD));
  EXPECT_FALSE(LockForbidsFuseWrites(0xFD));
  EXPECT_TRUE(LockForbidsFuseWrites(0xFE));
}

TEST_F(ChipReader, anUnknownChipIsNotRead) {
  for (const auto& signature : testing::kForeignSignatures) {
    StartWithSignature(signature);
    const FlashContents contents = ReadFlash(job, IspReport{});
    EXPECT_EQ(contents.outcome, ReadOutcome::WrongChip);
    EXPECT_EQ(contents.signature, signature);
    EXPECT_EQ(contents.chip.check, PartCheck::Unknown);
    EXPECT_TRUE(contents.bytes.empty());
    for (const auto& i : Instructions()) EXPECT_NE(i[0], 0x20);
    EXPECT_EQ(ReadFailureText(job, contents),
              "Signatur " + SignatureText(signature) +
                  ": kein bekannter Chip (prüfen: Adapter, Versorgung, Port); nichts gelesen");
  }
}

TEST_F(ChipReader, aPartOtherThanTheOneAskedForIsNotRead) {
  job.expectedPart = &kAtmega328P;
  const FlashContents contents = ReadFlash(job, IspReport{});
  EXPECT_EQ(contents.outcome, ReadOutcome::WrongChip);
  EXPECT_EQ(contents.chip.check, PartCheck::NotExpected);
  EXPECT_TRUE(contents.bytes.empty());
  EXPECT_EQ(ReadFailureText(job, contents),
            "Signatur 1E 93 07: ein ATmega8, verlangt war ein ATmega328P; nichts gelesen");
}

TEST_F(ChipReader, silentChipReadsNothing) {
  sim::SetFault(sim::Fault::NoSupply);
  EXPECT_EQ(ReadFlash(job, IspReport{}).outcome, ReadOutcome::NoAnswer);
  EXPECT_FALSE(ReadChipInfo(job).answered);
}

}  // namespace
}  // namespace korvane
