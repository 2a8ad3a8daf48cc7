// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's messages in English: each is one sentence of the catalogue, so
// its parts land where English puts them, not where German does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/language.h"
#include "image/hex.h"
#include "tests/support/hex_text.h"

namespace korvane {
namespace {

using testing::Data;
using testing::kEnd;
using testing::Record;

class HexEnglishTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLanguage(Language::English); }
  void TearDown() override { SetLanguage(Language::German); }
};

TEST_F(HexEnglishTest, EveryFaultIsOneWholeEnglishSentence) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {":00000001FE\n", "Line 1: wrong checksum"},
      {"00000001FF\n", "Line 1: record does not start with ':'"},
      {":0100000G00FF\n" + kEnd, "Line 1: character 'G' in column 9 is not a hex digit"},
      {":01000000\xC3\xA4"
       "00\n" +
           kEnd,
       "Line 1: byte 0xC3 in column 10 is not a hex digit"},
      {":0300000010203\n" + kEnd, "Line 1: record too short (14 characters, 17 needed)"},
      {":00000001FF00\n", "Line 1: characters after the checksum (from column 12)"},
      {Data(0, {0x30}) + "\n" + Record(0, 0x06, {}) + "\n" + kEnd,
       "Line 2: unknown record type 06"},
      {Record(0, 0x04, {0}) + "\n" + kEnd,
       "Line 1: address record (type 04) needs 2 data bytes, has 1"},
      {Data(0x8000, {1}) + "\n" + kEnd,
       "Line 1: address 0x8000 is outside the flash (at most 32 KB)"},
      // English names the earlier line after the value: the arguments move.
      {Data(0x0002, {0x30}) + "\n" + Data(0x0002, {0x31}) + "\n" + kEnd,
       "Line 2: address 0x0002 already has the value 0x30 from line 1, here 0x31"},
      {Data(0, {1}) + "\n", "File ends without an end record (type 01)"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexLoadText(c.text).error, c.error) << c.text;

  std::vector<int> eeprom;
  EXPECT_EQ(HexLoadMemoryText(Data(0x0200, {1}) + "\n" + kEnd, 512, &eeprom).error,
            "Line 1: address 0x0200 is outside the EEPROM (at most 512 bytes)");
  const std::string missing = ::testing::TempDir() + "korvane-no-such-file.hex";
  EXPECT_EQ(HexLoadFile(missing).error, "Cannot open file: " + missing);
}

}  // namespace
}  // namespace korvane
