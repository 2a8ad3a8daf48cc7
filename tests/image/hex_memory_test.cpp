// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a HEX file for another memory than the flash (the EEPROM): the
// bytes it sets, with the gaps it leaves, and its own bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
using testing::SegmentBase;

constexpr int kUnset = -1;

// Unset up to `address`, which holds `value`.
std::vector<int> OneAt(size_t address, int value) {
  std::vector<int> bytes(address + 1, kUnset);
  bytes.back() = value;
  return bytes;
}

using HexMemoryTest = ::testing::Test;

TEST_F(HexMemoryTest, GivesEveryAddressUpToTheHighestSetOne) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    size_t limit;
    std::vector<int> bytes;
  };
  const Case cases[] = {
      {"end record alone", {kEnd}, 512, {}},
      {"gaps stay unset",
       {Data(0x0002, {0x11}), Data(0x0005, {0x22, 0x33}), kEnd},
       512,
       {kUnset, kUnset, 0x11, kUnset, kUnset, 0x22, 0x33}},
      // An .eep file sets erased bytes too: 0xFF is a value, not a gap.
      {"a stored 0xFF is set", {Data(0x0000, {0xFF, 0x00}), kEnd}, 512, {0xFF, 0x00}},
      {"records out of order",
       {Data(0x0003, {0x44}), Data(0x0000, {0x01}), kEnd},
       512,
       {0x01, kUnset, kUnset, 0x44}},
      {"segment base", {SegmentBase(0x0001), Data(0x0000, {0x5A}), kEnd}, 512, OneAt(0x10, 0x5A)},
  };
  for (const Case& c : cases) {
    std::vector<int> bytes{7, 7, 7};  // replaced, not appended to
    const HexLoad load = HexLoadMemoryText(Lines(c.records), c.limit, &bytes);
    ASSERT_TRUE(load.ok) << c.what << ": " << load.error;
    EXPECT_EQ(bytes, c.bytes) << c.what;
    // Bytes for another memory are never a program for the flash.
    EXPECT_FALSE(load.image.has_value()) << c.what;
  }
}

TEST_F(HexMemoryTest, TheLastByteBelowTheBoundIsTakenTheNextOneRefused) {
  struct Case {
    size_t limit;
    std::string text;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {512, Lines({Data(0x01FF, {0xAB}), kEnd}), true, ""},
      {512, Lines({Data(0x0200, {0xAB}), kEnd}), false,
       "Zeile 1: Adresse 0x0200 liegt außerhalb des EEPROM (höchstens 512 Bytes)"},
      {1024, Lines({Data(0x0000, {1}), Data(0x03FE, {1, 2, 3}), kEnd}), false,
       "Zeile 2: Adresse 0x0400 liegt außerhalb des EEPROM (höchstens 1024 Bytes)"},
      // A flash image given for the EEPROM: linear base records and far too high.
      {1024, Lines({LinearBase(0x0001), Data(0x0000, {1}), kEnd}), false,
       "Zeile 2: Adresse 0x10000 liegt außerhalb des EEPROM (höchstens 1024 Bytes)"},
      // Every other check is the flash loader's, with its words.
      {1024, ":0100000001FF\n" + kEnd, false, "Zeile 1: Prüfsumme falsch"},
      {1024, Lines({Data(0x0001, {0x10})}), false, "Datei endet ohne Endsatz (Typ 01)"},
      {1024, Lines({Data(0x0001, {0x10}), Data(0x0001, {0x11}), kEnd}), false,
       "Zeile 2: Adresse 0x0001 hat schon in Zeile 1 den Wert 0x10, hier 0x11"},
  };
  for (const Case& c : cases) {
    std::vector<int> bytes{9};
    const HexLoad load = HexLoadMemoryText(c.text, c.limit, &bytes);
    EXPECT_EQ(load.ok, c.ok) << c.text;
    EXPECT_EQ(load.error, c.error) << c.text;
    if (c.ok) {
      ASSERT_EQ(bytes.size(), c.limit) << c.text;
      EXPECT_EQ(bytes.back(), 0xAB);
    } else {
      EXPECT_EQ(bytes, std::vector<int>{9}) << "a refused file leaves the bytes alone";
      EXPECT_TRUE(load.listing.empty());
    }
  }
}

TEST_F(HexMemoryTest, FilesAreReadWithTheFlashLoadersBounds) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string good = (dir / "korvane-hex-memory-test.eep").string();
  std::ofstream(good, std::ios::binary) << Lines({Data(0x0001, {0x42}), kEnd});
  std::vector<int> bytes;
  const HexLoad load = HexLoadMemoryFile(good, 512, &bytes);
  std::filesystem::remove(good);
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_EQ(bytes, (std::vector<int>{kUnset, 0x42}));

  const std::string missing = (dir / "korvane-gibt-es-nicht.eep").string();
  const HexLoad none = HexLoadMemoryFile(missing, 512, &bytes);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, "Datei lässt sich nicht öffnen: " + missing);
  EXPECT_EQ(bytes, (std::vector<int>{kUnset, 0x42}));
}

}  // namespace
}  // namespace korvane
