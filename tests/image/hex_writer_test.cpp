// SPDX-License-Identifier: GPL-3.0-or-later
// Saving what was read out of a chip: which records the text holds, where
// address records go, and that the loader reads the text back as the bytes.
#include "image/hex_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/hex.h"
#include "tests/support/hex_text.h"

namespace korvane {
namespace {

using testing::Data;
using testing::kEnd;
using testing::LinearBase;
using testing::Lines;
using testing::Pattern;
using Bytes = std::vector<uint8_t>;

// An erased area of `size` bytes with `data` copied in at `at`.
Bytes Erased(size_t size, size_t at = 0, const Bytes& data = {}) {
  Bytes bytes(size, 0xFF);
  // The copy does not enlarge the area: `at` plus the length of `data` must not exceed `size`.
  std::copy(data.begin(), data.end(), bytes.begin() + static_cast<long>(at));
  return bytes;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  // Nothing is cut off at the end, so `from` + `count` must lie within `bytes`. For a short last
  // record callers pass its real length, such as 4 for the rest of 20 bytes.
  return Bytes(bytes.begin() + static_cast<long>(from),
               bytes.begin() + static_cast<long>(from + count));
}

TEST(HexWriter, WritesSixteenByteRecordsAtTheirAddressesAndTheEndRecord) {
  const Bytes code = Pattern(20);
  EXPECT_EQ(HexWriteText(code),
            Lines({Data(0x0000, Slice(code, 0, 16)), Data(0x0010, Slice(code, 16, 4)), kEnd}));
  // No data still gives the end record, without which the loader refuses a text.
  EXPECT_EQ(HexWriteText({}), Lines({kEnd}));
}

TEST(HexWriter, LeavesOutEveryRecordThatIsAllErased) {
  const Bytes boot = Pattern(32, 7);
  const Bytes one = {0x5A};
  Bytes lastByteUsed = Erased(16);
  // The one used byte is the last of its record, so a check that stopped at the first bytes would
  // wrongly drop it.
  lastByteUsed[15] = 0x00;
  Bytes holes = Pattern(64, 3);
  // Bytes 16 to 47 are exactly the records at 0x0010 and 0x0020, which leaves those at 0x0000 and
  // 0x0030.
  std::fill(holes.begin() + 16, holes.begin() + 48, 0xFF);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {"erased chip", Erased(8192), Lines({kEnd})},
      {"only a boot loader at 0x1C00", Erased(8192, 0x1C00, boot),
       Lines({Data(0x1C00, Slice(boot, 0, 16)), Data(0x1C10, Slice(boot, 16, 16)), kEnd})},
      {"erased records between used ones", holes,
       Lines({Data(0x0000, Slice(holes, 0, 16)), Data(0x0030, Slice(holes, 48, 16)), kEnd})},
      {"one used byte keeps its whole record", lastByteUsed,
       Lines({Data(0x0000, lastByteUsed), kEnd})},
      {"short last record after an erased one", Erased(17, 16, one),
       Lines({Data(0x0010, one), kEnd})},
  };
  for (const Case& c : cases) EXPECT_EQ(HexWriteText(c.bytes), c.text) << c.what;
}

// An EEPROM file names every byte: FF is a value to write back, not a gap.
TEST(HexWriter, KeepsErasedRecordsWhenAsked) {
  Bytes holes = Pattern(40, 3);
  std::fill(holes.begin() + 16, holes.begin() + 32, 0xFF);
  EXPECT_EQ(HexWriteText(holes, ErasedRecords::Kept),
            Lines({Data(0x0000, Slice(holes, 0, 16)), Data(0x0010, Slice(holes, 16, 16)),
                   Data(0x0020, Slice(holes, 32, 8)), kEnd}));
  // Four erased bytes give one record of four, neither dropped nor filled up to sixteen.
  EXPECT_EQ(HexWriteText(Erased(4), ErasedRecords::Kept), Lines({Data(0, Erased(4)), kEnd}));
}

TEST(HexWriter, AddressRecordPrecedesTheFirstRecordOfEachFurtherSegment) {
  const Bytes a = {0x11, 0x22};
  const Bytes b = {0x33};
  // The area reaches 16 bytes into segment 2, and segment 1 is erased throughout. The text must go
  // straight from segment 0 to base 2.
  Bytes twoSegments = Erased(0x20010, 0x00010, a);
  std::copy(b.begin(), b.end(), twoSegments.begin() + 0x20000);
  Bytes firstOfSegmentErased = Erased(0x10030, 0x00000, a);
  // The records at 0x10000 and 0x10010 stay erased, so the first one written in segment 1 is
  // 0x10020. It is split into base 1 and offset 0x0020, and the address record must come before it
  // even though the segment's start is left out.
  std::copy(b.begin(), b.end(), firstOfSegmentErased.begin() + 0x10020);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {"records in segment 1 only", Erased(0x10010, 0x10000, b),
       Lines({LinearBase(1), Data(0x0000, Erased(16, 0, b)), kEnd})},
      {"first record of segment 1 erased", firstOfSegmentErased,
       Lines({Data(0x0000, Slice(firstOfSegmentErased, 0, 16)), LinearBase(1),
              Data(0x0020, Slice(firstOfSegmentErased, 0x10020, 16)), kEnd})},
      {"erased segment 1 gets no address record", twoSegments,
       Lines({Data(0x0010, Slice(twoSegments, 0x10, 16)), LinearBase(2),
              Data(0x0000, Slice(twoSegments, 0x20000, 16)), kEnd})},
      {"segment 0 needs none", Erased(0x10000, 0xFFF0, a),
       Lines({Data(0xFFF0, Erased(16, 0, a)), kEnd})},
  };
  for (const Case& c : cases) EXPECT_EQ(HexWriteText(c.bytes), c.text) << c.what;
}

TEST(HexWriter, TextLoadsBackAsTheSameBytes) {
  Bytes program = Pattern(7001, 11);                                  // a short last record
  std::fill(program.begin() + 0x100, program.begin() + 0x180, 0xFF);  // whole records erased
  std::fill(program.begin() + 0x205, program.begin() + 0x233, 0xFF);  // across record bounds
  // A lone erased byte; if the rest of its record is in use, it is written out as FF.
  program[0x300] = 0xFF;
  const Bytes cases[] = {
      program,
      Pattern(8192, 5),
      Erased(8192, 0x1C00, Pattern(1024, 9)),
      Erased(8192, 0x1FFF, {0x00}),
      Erased(8192),
  };
  for (const Bytes& bytes : cases) {
    // The writer leaves out erased records here, and the bytes still come back because the loader
    // starts from an image of 0xFF.
    const HexLoad load = HexLoadText(HexWriteText(bytes));
    ASSERT_TRUE(load.ok) << load.error;
    ASSERT_TRUE(load.image.has_value());
    const auto& image = load.image->Data();
    // The image is longer than `bytes`, so the comparison covers just their length, and the next
    // check wants 0xFF in what lies behind.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin())) << bytes.size();
    EXPECT_TRUE(std::all_of(image.begin() + static_cast<long>(bytes.size()), image.end(),
                            [](uint8_t v) { return v == 0xFF; }))
        << bytes.size();
  }
}

// The result is a length, one past the last byte that is not 0xFF. Erased bytes before that one
// count: {0x12, 0xFF, 0x34, 0xFF} gives 3, and a single used byte at 0x1C00 gives 0x1C01.
TEST(TrimErased, DropsOnlyTheTrailingErasedBytes) {
  struct Case {
    Bytes bytes;
    size_t size;
  };
  const Case cases[] = {
      {{}, 0},
      {{0xFF}, 0},
      {Erased(8192), 0},  // an erased chip saves as no data at all
      {{0x00}, 1},
      {{0x00, 0xFF, 0xFF}, 1},
      {{0xFF, 0xFF, 0x12}, 3},
      {{0x12, 0xFF, 0x34, 0xFF}, 3},
      {Erased(8192, 0x1C00, {0x01}), 0x1C01},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimErased(c.bytes), c.size) << c.bytes.size();
}

}  // namespace
}  // namespace korvane
