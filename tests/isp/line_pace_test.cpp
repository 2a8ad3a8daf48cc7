// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the jobs go over a serial port now that each one is line
// schedules: close to the schedule's own length on a port with real call
// costs, SCK never below what the chip's clock needs, a run that ends at a
// verify's first difference, and the holds following the fuses each job reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "image/hex.h"
#include "isp/chip_reader.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "isp/spi.h"
#include "sim/sim.h"
#include "tests/support/hex_text.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

std::string FirstViolation() { return sim::Violations().empty() ? "" : sim::Violations().front(); }

class LinePace : public testing::SimTarget {
 protected:
  // Virtual time a flash write + verify of code_8k.hex with the chip's own
  // waits takes on this wire; the chip must get it all with no violation.
  int64_t FlashFastNs(const sim::WireProfile& profile) {
    sim::Options options;
    options.profile = profile;
    Start(options);
    const HexLoad load = HexLoadFile(KORVANE_FIXTURES "/code_8k.hex");
    EXPECT_TRUE(load.ok) << load.error;
    if (!load.ok) return 0;
    const FlashImage& image = *load.image;
    const int64_t start = sim::NowNs();
    EXPECT_EQ(FlashWrite(job, image, IspReport{}, kFastTiming).outcome, FlashOutcome::Written)
        << profile.name;
    const int64_t took = sim::NowNs() - start;
    EXPECT_EQ(sim::Count().violations, 0u) << profile.name << ": " << FirstViolation();
    EXPECT_TRUE(std::equal(image.Data().begin(), image.Data().end(), sim::Chip().flash.begin()));
    return took;
  }

  void Load(const std::string& text) {
    const HexLoad load = HexLoadText(text);
    ASSERT_TRUE(load.ok) << load.error;
    image_ = *load.image;
  }

  FlashImage image_;
};

TEST_F(LinePace, flashFastOnANativePortTakesAtMost115PercentOfTheSchedulesOwnLength) {
  // On a free wire only the holds and the chip's waits take time: that is
  // the schedules' own length.
  const int64_t own = FlashFastNs(sim::IdealProfile());
  const int64_t native = FlashFastNs(sim::NativeUartProfile());
  const sim::Counters& count = sim::Count();
  std::printf(
      "code_8k --fast: own length %.1f ms, native UART (2 us per call) %.1f ms = %.3f x; "
      "shortest SCK low %lld ns, high %lld ns\n",
      own / 1e6, native / 1e6, static_cast<double>(native) / own,
      static_cast<long long>(count.shortestSckLowNs),
      static_cast<long long>(count.shortestSckHighNs));
  EXPECT_LE(static_cast<double>(native), 1.15 * static_cast<double>(own));
  EXPECT_GE(count.shortestSckLowNs, 2500);
  EXPECT_GE(count.shortestSckHighNs, 2500);
}

TEST_F(LinePace, aCheckEndsAtItsFirstDifferenceAndAsksForTheSignature) {
  // After the read that differs the chip sees no further read of the run:
  // the next instruction is the signature the writer asks for again.
  struct Case {
    const char* what;
    sim::Fault fault;
    int badAddress;  // where the chip holds something else
    FlashOutcome outcome;
  };
  const Case cases[] = {
      {"verify", sim::Fault::WeakFlashByte, 0x0123, FlashOutcome::VerifyFailed},
      {"erase sample", sim::Fault::FailingChipErase, 96 * 64, FlashOutcome::EraseFailed},
  };
  for (const Case& c : cases) {
    sim::Options options;
    options.fault = c.fault;
    options.weakByte = static_cast<uint16_t>(c.badAddress);
    Start(options);
    sim::Chip().flash.fill(0xFF);
    sim::Chip().flash[c.badAddress] = 0x0C;   // what an erase that did not take leaves
    std::vector<uint8_t> page(5 * 64, 0x00);  // pages 0 to 4, the weak byte among them
    Load(testing::Data(0, std::vector<uint8_t>(page.begin(), page.begin() + 255)) + "\n" +
         testing::Data(255, std::vector<uint8_t>(page.begin() + 255, page.end())) + "\n" +
         testing::kEnd + "\n");

    const FlashResult result = FlashWrite(job, image_, IspReport{}, kFastTiming);

    EXPECT_EQ(result.outcome, c.outcome) << c.what;
    EXPECT_EQ(result.badAddress, c.badAddress) << c.what;
    const auto instructions = Instructions();
    const int word = c.badAddress / 2;
    const std::array<uint8_t, 4> badRead = {static_cast<uint8_t>(c.badAddress & 1 ? 0x28 : 0x20),
                                            static_cast<uint8_t>(word >> 8),
                                            static_cast<uint8_t>(word & 0xFF), 0x00};
    const auto at = std::find(instructions.begin(), instructions.end(), badRead);
    ASSERT_NE(at, instructions.end()) << c.what;
    ASSERT_GE(instructions.end() - at, 2) << c.what;
    EXPECT_EQ(at[1], (std::array<uint8_t, 4>{0x30, 0x00, 0x00, 0x00})) << c.what;
  }
}

TEST_F(LinePace, sckHoldFollowsAFasterInternalClockInTheJobThatReadItsFusesAndTheNext) {
  // On a free wire the shortest SCK level the chip sees is the hold itself.
  struct Case {
    const Part* part;
    uint8_t low;
    int64_t shortestNs;  // during a ReadChipInfo
  };
  const Case cases[] = {
      {&kAtmega8, 0xE1, 2500},     // internal 1 MHz, the factory setting
      {&kAtmega8, 0xE2, 1250},     // internal 2 MHz
      {&kAtmega8, 0xA4, 313},      // internal 8 MHz: 2.5 cycles
      {&kAtmega8, 0xBF, 2500},     // a crystal: its frequency is not known
      {&kAtmega328P, 0x62, 2500},  // internal 8 MHz divided by 8, the factory setting
      {&kAtmega328P, 0xE2, 313},   // internal 8 MHz undivided
  };
  for (const Case& c : cases) {
    sim::Options options;
    options.profile = sim::IdealProfile();
    options.part = c.part;
    options.signature = c.part->signature;
    Start(options);
    sim::Chip().fuseLow = c.low;
    const std::string what = std::string(c.part->name) + " " + std::to_string(c.low);

    EXPECT_TRUE(ReadChipInfo(job).answered) << what;
    EXPECT_EQ(sim::Count().violations, 0u) << what << ": " << FirstViolation();
    EXPECT_EQ(std::min(sim::Count().shortestSckLowNs, sim::Count().shortestSckHighNs), c.shortestNs)
        << what;

    // The next job starts again from the factory hold and reads the fuses
    // for itself.
    sim::ResetCounters();
    Load(testing::Data(0, {0x01, 0x02}) + "\n" + testing::kEnd + "\n");
    EXPECT_EQ(FlashWrite(job, image_, IspReport{}, kFastTiming).outcome, FlashOutcome::Written)
        << what;
    EXPECT_EQ(sim::Count().violations, 0u) << what << ": " << FirstViolation();
    EXPECT_EQ(std::min(sim::Count().shortestSckLowNs, sim::Count().shortestSckHighNs), c.shortestNs)
        << what;
    EXPECT_EQ(sim::Chip().flash[1], 0x02) << what;
  }
}

TEST_F(LinePace, aFuseWriteKeepsToTheClockTheChipRunsOnUntilItsNextReset) {
  // Fuses take effect at the next reset: a write from the 8 MHz internal
  // clock to the 1 MHz one keeps the short holds to the job's end, and the
  // job after it is back at the factory hold on the slower chip.
  sim::Options options;
  options.profile = sim::IdealProfile();
  Start(options);
  sim::Chip().fuseLow = 0xA4;
  FuseValues values;
  values.low = 0xE1;

  EXPECT_EQ(WriteFuseValues(job, values, false, false).outcome, CustomFuseOutcome::Written);
  EXPECT_EQ(sim::Chip().fuseLow, 0xE1);
  EXPECT_EQ(sim::Count().violations, 0u) << FirstViolation();
  EXPECT_EQ(sim::Count().shortestSckHighNs, 313);

  sim::ResetCounters();
  const ChipInfo info = ReadChipInfo(job);
  EXPECT_TRUE(info.answered);
  EXPECT_EQ(info.fuseLow, 0xE1);
  EXPECT_EQ(sim::Count().violations, 0u) << FirstViolation();
  EXPECT_EQ(sim::Count().shortestSckHighNs, 2500);
}

}  // namespace
}  // namespace korvane
