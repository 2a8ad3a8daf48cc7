// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the committed HEX files: images written by an independent tool
// against the binaries they were made from, and one file per fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "image/hex.h"

namespace korvane {
namespace {

std::string Fixture(const std::string& name) { return std::string(KORVANE_FIXTURES) + "/" + name; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using HexFixtureTest = ::testing::Test;

TEST_F(HexFixtureTest, FilesAreWrittenTheWayTheyShouldShow) {
  // A checkout that rewrites line ends or case would quietly stop these
  // files from covering what they were made for.
  const std::string toolchain = ReadAll(Fixture("toolchain_7k.hex"));
  EXPECT_EQ(toolchain.rfind(":020000040000fa\n", 0), 0u);
  EXPECT_EQ(toolchain.find('\r'), std::string::npos);
  EXPECT_EQ(toolchain.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_NE(toolchain.find_first_of("abcdef"), std::string::npos);

  const std::string code = ReadAll(Fixture("code_8k.hex"));
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(std::count(code.begin(), code.end(), '\n'), std::count(code.begin(), code.end(), '\r'));
  EXPECT_EQ(code.find("\r\n"), code.find('\r'));
  EXPECT_EQ(code.find_first_of("abcdef"), std::string::npos);
}

TEST_F(HexFixtureTest, ImagesMatchTheirBinaries) {
  struct Case {
    const char* hex;
    const char* bin;
    int highest;
  };
  const Case cases[] = {
      {"toolchain_7k.hex", "toolchain_7k.bin", 6999},
      {"code_8k.hex", "code_8k.bin", 8191},
      {"blink_2k.hex", "blink_2k.bin", 2047},
  };
  for (const Case& c : cases) {
    const HexLoad load = HexLoadFile(Fixture(c.hex));
    ASSERT_TRUE(load.ok) << c.hex << ": " << load.error;
    const std::string bin = ReadAll(Fixture(c.bin));
    ASSERT_EQ(static_cast<int>(bin.size()), c.highest + 1) << c.bin;
    EXPECT_EQ(load.dataBytes, static_cast<int>(bin.size())) << c.hex;
    ASSERT_TRUE(load.image.has_value()) << c.hex;
    const auto& image = load.image->Data();
    EXPECT_TRUE(std::equal(bin.begin(), bin.end(), image.begin(), [](char b, uint8_t i) {
      return static_cast<uint8_t>(b) == i;
    })) << c.hex;
    EXPECT_TRUE(std::all_of(image.begin() + c.highest + 1, image.end(), [](uint8_t b) {
      return b == 0xFF;
    })) << c.hex;
    EXPECT_EQ(load.image->HighestAddress(), c.highest) << c.hex;
  }
}

TEST_F(HexFixtureTest, ToolchainListingShowsItsRecords) {
  const HexLoad load = HexLoadFile(Fixture("toolchain_7k.hex"));
  ASSERT_TRUE(load.ok) << load.error;
  // An address record, 438 data records and the end record: the 261st
  // record restarts the listing, which then holds the last 180.
  ASSERT_EQ(load.listing.size(), 180u);
  EXPECT_EQ(load.listing.front(), "1030  B6 41 51 1D 5C 82 DC EB 84 A1 2A A2 62 34 16 93");
  EXPECT_EQ(load.listing[load.listing.size() - 2], "1B50  CC FB 5D 00 29 E9 BE 59");
  EXPECT_EQ(load.listing.back(), "0000 ");
}

TEST_F(HexFixtureTest, FaultyFilesAreRefused) {
  struct Case {
    const char* file;
    int line;
    const char* error;
  };
  const Case cases[] = {
      {"bad_checksum.hex", 2, "Zeile 2: Prüfsumme falsch"},
      {"bad_char.hex", 3, "Zeile 3: Zeichen 'O' in Spalte 12 ist keine Hexziffer"},
      {"conflicting_bytes.hex", 5,
       "Zeile 5: Adresse 0x001B hat schon in Zeile 2 den Wert 0xC0, hier 0xC1"},
      {"no_end.hex", 0, "Datei endet ohne Endsatz (Typ 01)"},
      {"short_line.hex", 2, "Zeile 2: Satz zu kurz (35 Zeichen, nötig 43)"},
      {"unknown_type.hex", 2, "Zeile 2: unbekannter Satztyp 06"},
  };
  for (const Case& c : cases) {
    const HexLoad load = HexLoadFile(Fixture(c.file));
    EXPECT_FALSE(load.ok) << c.file;
    EXPECT_EQ(load.errorLine, c.line) << c.file;
    EXPECT_EQ(load.error, c.error) << c.file;
    EXPECT_FALSE(load.image.has_value()) << c.file;
  }
}

TEST_F(HexFixtureTest, DataPastTheAtmega8sFlashIsLeftToTheWriter) {
  // Which chip it goes into shows only at the write, which refuses it for
  // an ATmega8; a 16 KB or 32 KB part takes it.
  const HexLoad load = HexLoadFile(Fixture("outside_flash.hex"));
  ASSERT_TRUE(load.ok) << load.error;
  ASSERT_TRUE(load.image.has_value());
  EXPECT_EQ(load.image->HighestAddress(), 0x2007);
  EXPECT_EQ((*load.image)[0x1FF0], 0x12);
  EXPECT_EQ((*load.image)[0x2007], 0xC0);
}

TEST_F(HexFixtureTest, FileThatDoesNotOpenIsAnError) {
  const std::string path = Fixture("gibt_es_nicht.hex");
  const HexLoad load = HexLoadFile(path);
  EXPECT_FALSE(load.ok);
  EXPECT_EQ(load.errorLine, 0);
  EXPECT_EQ(load.error, "Datei lässt sich nicht öffnen: " + path);
  EXPECT_FALSE(load.image.has_value());
}

}  // namespace
}  // namespace korvane
