// SPDX-License-Identifier: GPL-3.0-or-later
// The listing the Flash page shows while a file is read: one line per
// record, a continuation line for long records, and a fresh start once the
// text has grown past 260 lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/hex.h"
#include "tests/support/hex_text.h"

namespace korvane {
namespace {

using testing::Data;
using testing::kEnd;
using testing::Lines;
using testing::Record;
using testing::SegmentBase;
using Listing = std::vector<std::string>;

Listing ListingOf(const std::string& text) {
  const HexLoad load = HexLoadText(text);
  EXPECT_TRUE(load.ok) << load.error;
  return load.listing;
}

std::vector<uint8_t> Counting(int n, int first = 0) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
  return bytes;
}

// The listed form of bytes from..to-1 of Counting(), written independently of
// the loader's own formatting.
std::string Listed(int from, int to) {
  std::string text;
  char pair[4];
  for (int i = from; i < to; ++i) {
    std::snprintf(pair, sizeof pair, " %02X", i & 0xFF);
    text += pair;
  }
  return text;
}

TEST(HexListing, SixteenByteRecordIsOneLine) {
  const std::vector<uint8_t> code{0x0C, 0x94, 0x2A, 0x00, 0x0C, 0x94, 0x34, 0x00,
                                  0x0C, 0x94, 0x34, 0x00, 0x0C, 0x94, 0x34, 0x00};
  EXPECT_EQ(ListingOf(Lines({Data(0x0000, code), kEnd})),
            (Listing{"", "0000  0C 94 2A 00 0C 94 34 00 0C 94 34 00 0C 94 34 00", "0000 "}));
}

TEST(HexListing, BytesPastSixteenGoOnOneContinuationLine) {
  struct Case {
    int count;
    Listing expected;
  };
  const std::string spaces = "     ";
  const Case cases[] = {
      {17, {"", "1A2B " + Listed(0, 16), spaces + Listed(16, 17), "0000 "}},
      {32, {"", "1A2B " + Listed(0, 16), spaces + Listed(16, 32), "0000 "}},
      {33, {"", "1A2B " + Listed(0, 16), spaces + Listed(16, 33), "0000 "}},
      {255, {"", "1A2B " + Listed(0, 16), spaces + Listed(16, 255), "0000 "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListingOf(Lines({Data(0x1A2B, Counting(c.count)), kEnd})), c.expected) << c.count;
  }
}

TEST(HexListing, ListsEveryRecordTypeWithItsOwnAddressField) {
  const std::string text = Lines({
      SegmentBase(0x0010), Data(0x0004, {0xAA}), Data(0x0123, {}),
      Record(0x0000, 0x03, {0x12, 0x34, 0x56, 0x78}),
      Record(0x0000, 0x05, {0x00, 0x00, 0x01, 0x00}), Record(0x0000, 0x04, {0x00, 0x00}), "",
      ":00000001FF", Data(0x0008, {0xBB}),  // after the end record: not read, not listed
  });
  EXPECT_EQ(ListingOf(text), (Listing{"", "0000  00 10", "0004  AA", "0123 ", "0000  12 34 56 78",
                                      "0000  00 00 01 00", "0000  00 00", "0000 "}));
}

// n one-byte records at addresses 0, 1, 2, ... holding their own address's
// low byte, then the end record.
std::string OneByteRecords(int n) {
  std::vector<std::string> records;
  for (int i = 0; i < n; ++i) records.push_back(Data(i, {static_cast<uint8_t>(i)}));
  records.push_back(kEnd);
  return Lines(records);
}

std::string OneByteLine(int i) {
  char line[16];
  std::snprintf(line, sizeof line, "%04X  %02X", i, i & 0xFF);
  return line;
}

TEST(HexListing, StartsAfreshPastTwoHundredSixtyLines) {
  // 300 records and the end record: the 261st record finds 261 lines and
  // begins a listing without the empty first line.
  Listing expected;
  for (int i = 260; i < 300; ++i) expected.push_back(OneByteLine(i));
  expected.push_back("0000 ");
  EXPECT_EQ(ListingOf(OneByteRecords(300)), expected);
}

TEST(HexListing, WhereTheFreshStartsFall) {
  struct Case {
    int records;  // data records before the end record
    size_t lines;
    std::string first;
    std::string last;
  };
  const Case cases[] = {
      {259, 261, "", "0000 "},                // 260 lines before the end record: no restart
      {260, 1, "0000 ", "0000 "},             // the end record finds 261 lines
      {520, 261, OneByteLine(260), "0000 "},  // 260 lines since the restart
      {521, 1, "0000 ", "0000 "},             // and the second restart
      {522, 2, OneByteLine(521), "0000 "},
  };
  for (const Case& c : cases) {
    const Listing listing = ListingOf(OneByteRecords(c.records));
    ASSERT_EQ(listing.size(), c.lines) << c.records;
    EXPECT_EQ(listing.front(), c.first) << c.records;
    EXPECT_EQ(listing.back(), c.last) << c.records;
  }
}

TEST(HexListing, ContinuationLinesCountTowardsTheLimit) {
  // Records of 17 bytes take two lines each: after 130 of them the listing
  // holds 261 lines and the 131st starts it afresh.
  std::vector<std::string> records;
  for (int i = 0; i < 140; ++i) records.push_back(Data(i * 17, Counting(17, i)));
  records.push_back(kEnd);
  const Listing listing = ListingOf(Lines(records));
  ASSERT_EQ(listing.size(), 21u);
  char head[8];
  std::snprintf(head, sizeof head, "%04X ", 130 * 17);
  EXPECT_EQ(listing[0], head + Listed(130, 146));
  EXPECT_EQ(listing[1], "     " + Listed(146, 147));
  EXPECT_EQ(listing[20], "0000 ");
}

}  // namespace
}  // namespace korvane
