// SPDX-License-Identifier: GPL-3.0-or-later
// The fast link against the straightforward one, as the chip sees them.
#include <gtest/gtest.h>

#include "image/hex.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "isp/spi.h"
#include "sim/sim.h"
#include "tests/support/hex_text.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

// What the chip saw: every instruction as clocked in (MOSI at each rising SCK
// edge), every RESET change and every wait between them, without the times
// at which they came (the fast link is meant to change those).
struct Seen {
  sim::Event::Kind kind;
  std::array<uint8_t, 4> bytes;
  bool ignored;
  int64_t waitNs;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> ChipView() {
  std::vector<Seen> view;
  for (const auto& e : sim::Events()) view.push_back({e.kind, e.bytes, e.ignored, e.waitNs});
  return view;
}

class Links : public testing::SimTarget {
 protected:
  // Runs `command` on a fresh chip with each link and returns both views.
  template <typename Command>
  std::pair<std::vector<Seen>, std::vector<Seen>> BothLinks(const sim::Options& options,
                                                            Command command) {
    std::vector<Seen> views[2];
    const SpiLink links[2] = {SpiLink::Straightforward, SpiLink::Fast};
    for (int i = 0; i < 2; ++i) {
      Start(options);
      sim::RecordWaits(true);
      job.link = links[i];
      command();
      EXPECT_EQ(sim::Count().violations, 0u)
          << (i ? "fast" : "straightforward") << ": " << sim::Violations().front();
      views[i] = ChipView();
    }
    return {views[0], views[1]};
  }
};

TEST_F(Links, chipSeesTheSameFlashWriteAndVerify) {
  const HexLoad load = HexLoadFile(KORVANE_SOURCE_DIR "/examples/firmware.hex");
  ASSERT_TRUE(load.ok) << load.error;
  const FlashImage& image = *load.image;
  auto [straightforward, fast] = BothLinks(sim::Options{}, [&] {
    EXPECT_EQ(FlashWrite(job, image, IspReport{}).outcome, FlashOutcome::Written);
  });
  ASSERT_GT(straightforward.size(), 16000u);
  EXPECT_TRUE(straightforward == fast);
  EXPECT_TRUE(
      std::equal(image.Data().begin(), image.Data().begin() + 8192, sim::Chip().flash.begin()));
}

TEST_F(Links, chipSeesTheSameFuseWrites) {
  struct Case {
    FusePreset preset;
    uint8_t low;
  };
  for (const Case c :
       {Case{FusePreset::ExternalCrystal, 0xBF}, Case{FusePreset::Internal8MHz, 0xA4}}) {
    auto [straightforward, fast] = BothLinks(sim::Options{}, [this, c] {
      FuseState fuses;
      RunFusePreset(job, fuses, c.preset, FuseReport{});
      EXPECT_EQ(fuses.FuseError(), 0);
    });
    EXPECT_TRUE(straightforward == fast);
    EXPECT_EQ(sim::Chip().fuseLow, c.low);
    EXPECT_EQ(sim::Chip().fuseHigh, 0xDF);
  }
}

TEST_F(Links, bothKeepTheFactoryClocksSckAndMosiTimesOnAnInstantWire) {
  // With free line operations only the link's own holds keep SCK's levels
  // apart and MOSI settled before the rising edge; the chip at 1 MHz wants
  // more than 2 us for each level and MOSI valid 1 us before the edge.
  sim::Options options;
  options.profile = sim::IdealProfile();
  const HexLoad load = HexLoadFile(KORVANE_FIXTURES "/blink_2k.hex");
  ASSERT_TRUE(load.ok);
  BothLinks(options, [&] {
    EXPECT_EQ(FlashWrite(job, *load.image, IspReport{}).outcome, FlashOutcome::Written);
  });
}

TEST_F(Links, fastWaitsWriteAndVerifyOnlyPagesWithData) {
  // Data in page 0 and in the last byte of page 3; pages 1 and 2 stay erased.
  std::string text = testing::Data(0, {0x01, 0x02}) + "\n" + testing::Data(3 * 64 + 63, {0x33}) +
                     "\n" + testing::kEnd + "\n";
  const HexLoad load = HexLoadText(text);
  ASSERT_TRUE(load.ok);
  sim::Options options;
  options.profile = sim::IdealProfile();
  Start(options);
  sim::Chip().flash.fill(0x00);  // whatever was there, the erase clears it

  const FlashResult result = FlashWrite(job, *load.image, IspReport{}, kFastTiming);

  EXPECT_EQ(result.outcome, FlashOutcome::Written);
  EXPECT_EQ(result.pages, 4);
  EXPECT_EQ(result.pagesSkipped, 2);
  EXPECT_EQ(sim::Count().violations, 0u);
  std::vector<int> written;
  int reads = 0;
  for (const auto& i : Instructions()) {
    if (i[0] == 0x4C) written.push_back(i[1] << 8 | i[2]);
    if (i[0] == 0x20 || i[0] == 0x28) ++reads;
  }
  EXPECT_EQ(written, (std::vector<int>{0, 3 * 32}));
  // The two pages with data whole; of the other 126 pages of the chip only
  // the first word, where an erase that did not take would show, and only
  // of pages 1, 2 and 4 beside them, every 16th and the last.
  EXPECT_EQ(reads, 2 * 64 + 11 * 2);
  EXPECT_EQ(sim::Chip().flash[3 * 64 + 63], 0x33);
  EXPECT_EQ(sim::Chip().flash[64], 0xFF);
}

}  // namespace
}  // namespace korvane
