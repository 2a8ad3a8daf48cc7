// SPDX-License-Identifier: GPL-3.0-or-later
// The two hex conversions the loader and the listing are built on.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "image/hex.h"

namespace korvane {
namespace {

TEST(ByteToHex, MatchesPrintfForEveryByte) {
  char expected[3];
  for (int v = 0; v < 256; ++v) {
    std::snprintf(expected, sizeof expected, "%02X", v);
    EXPECT_EQ(ByteToHex(v), expected) << v;
  }
}

TEST(ByteToHex, KeepsOnlyTheLowByte) {
  EXPECT_EQ(ByteToHex(0x1A5), "A5");
  EXPECT_EQ(ByteToHex(-1), "FF");
}

TEST(HexPairToByte, ReadsEveryByteInUpperAndLowerCase) {
  for (int v = 0; v < 256; ++v) {
    const std::string upper = ByteToHex(v);
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(HexPairToByte(upper), v) << upper;
    EXPECT_EQ(HexPairToByte(lower), v) << lower;
  }
}

TEST(HexPairToByte, DefinedForTextThatIsNoHexPair) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"aF", 0xAF},   // mixed case
      {"0a", 0x0A},   // a lower-case digit is worth 10, not its distance from '7'
      {"ABC", 0xAB},  // only the first two characters count
      {"G1", 0x01},   // a non-hex character counts as 0
      {"1g", 0x10},  {":0", 0x00}, {"A", 0xA0},  // a missing character counts as 0 too
      {"", 0x00},
  };
  for (const Case& c : cases) EXPECT_EQ(HexPairToByte(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace korvane
