// SPDX-License-Identifier: GPL-3.0-or-later
// Many writes in a row on one simulated chip: none may fail, and nothing may
// pile up in memory from one write to the next.
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>
#include <string>

#include "image/hex.h"
#include "isp/flash_writer.h"
#include "sim/sim.h"
#include "tests/support/hex_text.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapIsMeasurable = false;  // the sanitizer's allocator keeps freed blocks
#elif defined(__GLIBC__)
constexpr bool kHeapIsMeasurable = true;
#else
constexpr bool kHeapIsMeasurable = false;
#endif

// Bytes the program holds from the heap right now.
size_t HeapInUse() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // large blocks come straight from mmap
#else
  return 0;
#endif
}

using Soak = testing::SimTarget;

TEST_F(Soak, twoHundredWritesInARowAllLandAndLeaveNothingBehind) {
  // As a front end runs it: the chip's record of every instruction off.
  sim::Options options;
  options.recordEvents = false;
  Start(options);
  // Two images taking turns, so every write changes what the chip holds.
  const std::string images[2] = {testing::HexFile(testing::Pattern(2048, 7)),
                                 testing::HexFile(testing::Pattern(1500, 9), 0x0400)};
  constexpr int kWrites = 200;
  constexpr int kWarmUp = 20;
  size_t heapAfterWarmUp = 0;
  for (int n = 0; n < kWrites; ++n) {
    if (n == kWarmUp) heapAfterWarmUp = HeapInUse();
    const HexLoad load = HexLoadText(images[n % 2]);
    ASSERT_TRUE(load.ok) << load.error;
    const FlashImage& image = *load.image;
    const FlashResult result =
        FlashWrite(job, image, IspReport{}, n % 3 == 0 ? kFastTiming : kWindowTiming);
    ASSERT_EQ(result.outcome, FlashOutcome::Written) << "write " << n;
    ASSERT_TRUE(
        std::equal(image.Data().begin(), image.Data().begin() + 8192, sim::Chip().flash.begin()))
        << "write " << n;
    ASSERT_EQ(sim::Count().violations, 0u) << "write " << n << ": " << sim::Violations().front();
  }
  const auto growth = static_cast<int64_t>(HeapInUse()) - static_cast<int64_t>(heapAfterWarmUp);
  RecordProperty("heap_growth_bytes", std::to_string(growth));
  if (kHeapIsMeasurable) {
    EXPECT_LT(growth, 16 * 1024) << "heap grew by " << growth << " bytes over "
                                 << kWrites - kWarmUp << " writes";
  }
}

}  // namespace
}  // namespace korvane
