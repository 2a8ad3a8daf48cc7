// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/flash_verifier.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "image/hex.h"
#include "isp/flash_writer.h"
#include "sim/sim.h"
#include "tests/support/hex_text.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

using testing::Data;
using testing::HexFile;
using testing::kEnd;
using testing::Lines;
using testing::Pattern;

FlashImage ImageOf(const std::string& text) {
  const HexLoad load = HexLoadText(text);
  EXPECT_TRUE(load.ok) << load.error;
  return load.ok ? *load.image : FlashImage{};
}

// Pages 0, 2 and 5 of the ATmega8 hold data (page 2 only in its last byte);
// 1, 3 and 4 are erased in between.
FlashImage SparseImage() {
  return ImageOf(
      Lines({Data(0x0000, Pattern(64)), Data(0x00BF, {0x5A}), Data(0x0140, Pattern(10, 7)), kEnd}));
}

class Verify : public testing::SimTarget {
 protected:
  // Byte addresses of the flash reads the chip saw since the last ClearEvents.
  static std::set<int> FlashReads() {
    std::set<int> reads;
    for (const auto& i : Instructions())
      if (i[0] == 0x20 || i[0] == 0x28) reads.insert(2 * (i[1] << 8 | i[2]) + (i[0] == 0x28));
    return reads;
  }

  // Whether an instruction that changes the chip was sent: Chip Erase, a
  // page load or write, a fuse, lock or EEPROM write.
  static bool AnythingWritten() {
    for (const auto& i : Instructions()) {
      const bool programming = i[0] == 0xAC && i[1] != 0x53;  // all but Programming Enable
      if (programming || i[0] == 0x40 || i[0] == 0x48 || i[0] == 0x4C || i[0] == 0xC0 ||
          i[0] == 0xC1 || i[0] == 0xC2)
        return true;
    }
    return false;
  }

  // Writes the image as the flash command does, then forgets what the chip saw.
  void Write(const FlashImage& image) {
    ASSERT_EQ(FlashWrite(job, image, IspReport{}).outcome, FlashOutcome::Written);
    sim::ClearEvents();
  }
};

TEST_F(Verify, readsExactlyThePagesHoldingDataAndChangesNothing) {
  const FlashImage image = SparseImage();
  Write(image);
  const sim::ChipState before = sim::Chip();
  std::vector<int> positions;
  IspReport report;
  int maximum = 0;
  report.progressMaximum = [&](int v) { maximum = v; };
  report.progressPosition = [&](int v) { positions.push_back(v); };

  const VerifyResult result = VerifyFlash(job, image, report);

  EXPECT_EQ(result.outcome, VerifyOutcome::Same) << VerifyFailureText(job, result);
  EXPECT_EQ(result.pages, 6);
  EXPECT_EQ(result.pagesRead, 3);
  std::set<int> pagesHoldingData;
  for (int page : {0, 2, 5})
    for (int offset = 0; offset < 64; ++offset) pagesHoldingData.insert(page * 64 + offset);
  EXPECT_EQ(FlashReads(), pagesHoldingData);
  EXPECT_FALSE(AnythingWritten());
  EXPECT_TRUE(sim::Chip() == before);
  EXPECT_EQ(sim::Count().violations, 0u);
  EXPECT_EQ(maximum, 6);
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 0}));
  // The target runs again afterwards.
  ASSERT_FALSE(sim::Events().empty());
  EXPECT_EQ(sim::Events().back().kind, sim::Event::ResetHigh);
}

TEST_F(Verify, namesTheFirstDifferenceInTheFlashWritersWords) {
  struct Case {
    int address;
    uint8_t stored;
  };
  // The first byte, one in a page after an erased one, a 0xFF of the image
  // in a page holding data, and the last byte the image covers.
  for (const Case c :
       {Case{0x0000, 0x00}, Case{0x00BF, 0xFF}, Case{0x00BE, 0x12}, Case{0x017F, 0x00}}) {
    Start(sim::Options{});
    const FlashImage image = SparseImage();
    Write(image);
    sim::Chip().flash[c.address] = c.stored;
    // A later byte differs as well: only the first is told.
    sim::Chip().flash[0x017F] = static_cast<uint8_t>(~image[0x017F]);
    const sim::ChipState before = sim::Chip();

    const VerifyResult result = VerifyFlash(job, image, IspReport{});

    EXPECT_EQ(result.outcome, VerifyOutcome::Differs) << c.address;
    EXPECT_EQ(result.difference.address, c.address);
    EXPECT_EQ(result.difference.expected, image[c.address]);
    EXPECT_EQ(result.difference.actual, sim::Chip().flash[c.address]);
    char text[96];
    std::snprintf(text, sizeof text,
                  "Prüfung fehlgeschlagen: Adresse 0x%04X enthält 0x%02X statt 0x%02X", c.address,
                  sim::Chip().flash[c.address], image[c.address]);
    EXPECT_EQ(VerifyFailureText(job, result), text);
    EXPECT_FALSE(AnythingWritten());
    EXPECT_TRUE(sim::Chip() == before);
  }
}

TEST_F(Verify, refusesWithoutReadingTheFlash) {
  struct Case {
    const char* what;
    std::function<void()> start;
    std::string file;
    VerifyOutcome outcome;
    const char* says;
  };
  const Case cases[] = {
      {"locked against reading", [] { sim::Chip().lockBits = 0xFC; }, HexFile(Pattern(64)),
       VerifyOutcome::Locked,
       "Chip gesperrt: die Lock-Bits (FC) verbieten das Auslesen, nichts gelesen"},
      {"a signature no part has",
       [this] {
         StartWithSignature({0x1E, 0x97, 0x02});
       },
       HexFile(Pattern(64)), VerifyOutcome::WrongChip, "Signatur 1E 97 02: kein bekannter Chip"},
      {"another part than asked for", [this] { job.expectedPart = &kAtmega328P; },
       HexFile(Pattern(64)), VerifyOutcome::WrongChip,
       "Signatur 1E 93 07: ein ATmega8, verlangt war ein ATmega328P; nichts gelesen"},
      {"an image larger than the part's flash", [this] { StartPart(kAtmega48); },
       Lines({Data(0x1000, {0x01}), kEnd}), VerifyOutcome::TooLarge,
       "Das Abbild reicht bis Adresse 0x1000, der ATmega48 hat 4096 Bytes Flash"},
      {"no echo",
       [this] {
         sim::Options options;
         options.fault = sim::Fault::Unplugged;
         Start(options);
       },
       HexFile(Pattern(64)), VerifyOutcome::NoAnswer, "Der Chip antwortet nicht"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(sim::Options{});
    job.expectedPart = nullptr;
    c.start();
    const VerifyResult result = VerifyFlash(job, ImageOf(c.file), IspReport{});
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(VerifyFailureText(job, result).rfind(c.says, 0), 0u)
        << VerifyFailureText(job, result);
    EXPECT_TRUE(FlashReads().empty());
    EXPECT_FALSE(AnythingWritten());
  }
}

TEST_F(Verify, aChipThatStopsAnsweringPartwayIsNoDifference) {
  // Pattern bytes are rarely 0, and none of the first 256 is.
  const FlashImage image = ImageOf(HexFile(Pattern(256)));
  Write(image);
  // MISO shorted to ground once the first page has been compared: every
  // later byte, the signature too, reads 0.
  IspReport report;
  report.progressPosition = [](int page) {
    if (page == 1) sim::SetFault(sim::Fault::MisoStuckLow);
  };
  const VerifyResult result = VerifyFlash(job, image, report);
  EXPECT_EQ(result.outcome, VerifyOutcome::Lost);
  EXPECT_EQ(VerifyFailureText(job, result),
            "Der Chip antwortet nicht mehr (Signatur jetzt 00 00 00): die Verbindung ging beim "
            "Prüfen verloren, kein Ergebnis");
}

}  // namespace
}  // namespace korvane
