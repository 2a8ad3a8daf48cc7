// SPDX-License-Identifier: GPL-3.0-or-later
// What a HEX text puts into the flash image, and which texts are refused
// without giving one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "image/hex.h"
#include "tests/support/hex_text.h"

namespace korvane {
namespace {

using testing::Data;
using testing::HexFile;
using testing::kEnd;
using testing::LinearBase;
using testing::Lines;
using testing::Pattern;
using testing::Record;
using testing::SegmentBase;

// Feeds HEX texts to HexLoadText and checks the HexLoad it returns. An accepted text must give an
// image, a data byte count and a listing; a refused one must give a line number and a message and
// none of those three. LoadOk is the short way for tests that look at the image alone, while the
// others call HexLoadText and read its fields themselves. Written and HighestAddress look at an
// image from two sides: Written compares values and so misses a stored 0xFF, which HighestAddress
// does count. Most expected values follow from tables whose `what` text names the failing case.
class HexLoadTest : public ::testing::Test {
 protected:
  // Loads text that must be accepted and returns the image it made.
  static FlashImage LoadOk(const std::string& text) {
    const HexLoad load = HexLoadText(text);
    EXPECT_TRUE(load.ok) << load.error;
    EXPECT_EQ(load.errorLine, 0);
    EXPECT_EQ(load.error, "");
    EXPECT_TRUE(load.image.has_value());
    // The ASSERT macros return without a value and cannot stand in a function that returns an
    // image, so a refused text gets as far as this line. value_or then hands out a default image
    // instead of reading an empty optional; the test has already been marked as failed.
    return load.image.value_or(FlashImage());
  }

  // How many image bytes differ from 0xFF.
  static long Written(const FlashImage& image) {
    // Goes by value, not by what was stored: a record holding 0xFF adds nothing here. Tests that
    // rely on this count therefore store other values.
    return std::count_if(image.Data().begin(), image.Data().end(),
                         [](uint8_t b) { return b != 0xFF; });
  }
};

TEST_F(HexLoadTest, EndRecordAloneGivesAnImageOfFF) {
  const HexLoad load = HexLoadText(kEnd);
  ASSERT_TRUE(load.ok) << load.error;
  ASSERT_TRUE(load.image.has_value());
  EXPECT_TRUE(std::all_of(load.image->Data().begin(), load.image->Data().end(),
                          [](uint8_t b) { return b == 0xFF; }));
  // Address 0 is also a valid place for a byte, so this 0 alone would not show that nothing was
  // stored; the check of the whole image above does.
  EXPECT_EQ(load.image->HighestAddress(), 0);
  // Even without data the listing has two entries, an empty one and an address row with no bytes
  // behind it. An empty vector is what a refused text gives.
  EXPECT_EQ(load.listing, (std::vector<std::string>{"", "0000 "}));
}

TEST_F(HexLoadTest, EachLoadStartsFromAnErasedImage) {
  const FlashImage first = LoadOk(Lines({Data(0x0000, {1, 2, 3, 4}), Data(0x1000, {5}), kEnd}));
  ASSERT_EQ(first.HighestAddress(), 0x1000);
  // This file sets address 2 and leaves 0, 1, 3 and 0x1000 alone. If the bytes of the first load
  // were still there, Written would give 5 instead of 1 and the highest address would be 0x1000
  // instead of 2.
  const FlashImage image = LoadOk(Lines({Data(0x0002, {0x77}), kEnd}));
  EXPECT_EQ(image[2], 0x77);
  EXPECT_EQ(Written(image), 1);
  EXPECT_EQ(image.HighestAddress(), 2);
  // The first image is the caller's and stays as it was made.
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[0x1000], 5);
  EXPECT_EQ(Written(first), 5);
}

TEST_F(HexLoadTest, DataRecordSetsExactlyItsBytes) {
  const FlashImage image = LoadOk(Lines({Data(0x0040, {0x12, 0x34}), kEnd}));
  // 0x0040 is 64, so the record fills 64 and 65. The neighbours 63 and 66 show a record stored one
  // place off or one byte too long.
  EXPECT_EQ(image[63], 0xFF);
  EXPECT_EQ(image[64], 0x12);
  EXPECT_EQ(image[65], 0x34);
  EXPECT_EQ(image[66], 0xFF);
  EXPECT_EQ(Written(image), 2);
  EXPECT_EQ(image.HighestAddress(), 65);
}

// The address is that of the last byte in a record, not of its start: three bytes from 0x0100 end
// at 0x0102. An empty record at 0x1000 must not raise it, although it names a high address.
TEST_F(HexLoadTest, HighestAddressIsTheHighestStoredByte) {
  // Records out of order: the highest is not the last one read.
  EXPECT_EQ(LoadOk(Lines({Data(0x0100, {1, 2, 3}), Data(0x0010, {4}), kEnd})).HighestAddress(),
            0x0102);
  // A stored 0xFF counts although it looks like an unset byte.
  EXPECT_EQ(LoadOk(Lines({Data(0x0000, {1}), Data(0x0200, {0xFF}), kEnd})).HighestAddress(),
            0x0200);
  // Address records and empty data records store nothing.
  EXPECT_EQ(
      LoadOk(Lines({LinearBase(0), Data(0x1000, {}), SegmentBase(0x0100), kEnd})).HighestAddress(),
      0);
}

// The count adds up record lengths, not the addresses set. The overlapping records hold 3 + 2
// bytes and count 5, though they fill just the four addresses 0 to 3. Through segment 0x0001
// offset 0 is address 0x10, the same as offset 0x10 at linear base 0, so there two bytes are
// counted for one address.
TEST_F(HexLoadTest, DataBytesCountWhatTheDataRecordsHold) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    int dataBytes;
  };
  const Case cases[] = {
      {"end record alone", {kEnd}, 0},
      {"address and start records only",
       {LinearBase(0), SegmentBase(0x0010), Record(0, 0x03, {0, 0, 1, 0}),
        Record(0, 0x05, {0, 0, 0, 0x40}), kEnd},
       0},
      {"empty data records", {Data(0x0100, {}), Data(0x0000, {}), kEnd}, 0},
      {"a stored 0xFF counts", {Data(0x0000, {0xFF}), kEnd}, 1},
      {"records add up",
       {Data(0x0000, {1, 2, 3}), SegmentBase(0x0010), Data(0x0000, {4, 5}), kEnd},
       5},
      {"nothing after the end record", {kEnd, Data(0x0000, {1, 2})}, 0},
      // Bytes given again with the same value are no contradiction; each
      // record still counts in full.
      {"the same record twice", {Data(0x0010, {1, 2}), Data(0x0010, {1, 2}), kEnd}, 4},
      {"overlapping records that agree", {Data(0x0000, {1, 2, 3}), Data(0x0002, {3, 4}), kEnd}, 5},
      {"one address through a segment and a linear base, same byte",
       {SegmentBase(0x0001), Data(0x0000, {7}), LinearBase(0), Data(0x0010, {7}), kEnd},
       2},
  };
  for (const Case& c : cases) {
    const HexLoad load = HexLoadText(Lines(c.records));
    ASSERT_TRUE(load.ok) << c.what << ": " << load.error;
    EXPECT_EQ(load.dataBytes, c.dataBytes) << c.what;
  }
}

// A segment base counts in steps of 16 bytes, a linear base gives the upper 16 bits of the
// address. Segment 0x0010 with offset 0x0023 gives 0x0100 + 0x0023 = 0x0123, and 0x07FF with
// 0x000F gives 0x7FFF.
TEST_F(HexLoadTest, AddressRecordsMoveTheData) {
  struct Case {
    const char* what;
    std::vector<std::string> records;  // each followed by one byte 0xA5 at offset `offset`
    int offset;
    int address;
  };
  // In the last two cases the newer base must replace the older one, whatever its kind. If the
  // bases were added, the linear case would land at 0x0104 instead of 0x0004, and the segment case
  // at 0x10010, which is outside the flash and would be refused.
  const Case cases[] = {
      {"segment 0x0010 starts at 0x100", {SegmentBase(0x0010)}, 0x0000, 0x0100},
      {"segment base plus offset", {SegmentBase(0x0010)}, 0x0023, 0x0123},
      {"last flash byte through a segment", {SegmentBase(0x01FF)}, 0x000F, 0x1FFF},
      {"past the ATmega8's 8 KB", {}, 0x2000, 0x2000},
      {"last byte of the largest flash", {SegmentBase(0x07FF)}, 0x000F, 0x7FFF},
      {"linear base 0", {LinearBase(0x0000)}, 0x1234, 0x1234},
      {"linear record replaces the segment",
       {SegmentBase(0x0010), LinearBase(0x0000)},
       0x0004,
       0x0004},
      {"segment record replaces the linear base",
       {LinearBase(0x0001), SegmentBase(0x0000)},
       0x0010,
       0x0010},
  };
  for (const Case& c : cases) {
    std::vector<std::string> records = c.records;
    // The data record has to come after the address records, because a base applies to the records
    // that follow it.
    records.push_back(Data(c.offset, {0xA5}));
    records.push_back(kEnd);
    const FlashImage image = LoadOk(Lines(records));
    EXPECT_EQ(image[c.address], 0xA5) << c.what;
    // One byte in the whole image also rules out a second copy at the bare offset, without the
    // base.
    EXPECT_EQ(Written(image), 1) << c.what;
    EXPECT_EQ(image.HighestAddress(), c.address) << c.what;
  }
}

// The same two records, written the ways files come: every variant must give
// the same image.
TEST_F(HexLoadTest, AcceptsTheUsualWaysOfWritingAFile) {
  const std::string a = Data(0x0010, {0xAB, 0xCD});
  const std::string b = Data(0x0020, {0xEF});
  std::string lower = a;
  // std::tolower is defined for EOF and values an unsigned char can hold, hence the cast before
  // the call. Colon and decimal digits pass through unchanged.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  struct Case {
    const char* what;
    std::string text;
  };
  // The last case puts two traps behind the end record: a line that does not start with a colon,
  // which would be refused if it were read, and a data record for 0x0030, which would make four
  // written bytes and a highest address of 0x30.
  const Case cases[] = {
      {"LF", a + "\n" + b + "\n" + kEnd + "\n"},
      {"CR LF", a + "\r\n" + b + "\r\n" + kEnd + "\r\n"},
      {"CR", a + "\r" + b + "\r" + kEnd + "\r"},
      {"mixed line ends", a + "\r\n" + b + "\r" + kEnd + "\n"},
      {"no line end after the end record", a + "\n" + b + "\n" + kEnd},
      {"lower-case digits", lower + "\n" + b + "\n:00000001ff\n"},
      {"blank and whitespace-only lines", "\n\n" + a + "\n \t \n\r\n" + b + "\n\n" + kEnd + "\n\n"},
      {"trailing spaces and tabs", a + "  \n" + b + "\t\r\n" + kEnd + " \t\n"},
      {"empty data record between", a + "\n" + Data(0x0000, {}) + "\n" + b + "\n" + kEnd},
      {"start addresses ignored", Record(0, 0x03, {0x00, 0x00, 0x01, 0x00}) + "\n" + a + "\n" +
                                      Record(0, 0x05, {0x00, 0x00, 0x00, 0x40}) + "\n" + b + "\n" +
                                      kEnd},
      {"anything after the end record is not read",
       a + "\n" + b + "\n" + kEnd + "\nkein HEX\n" + Data(0x0030, {0x99}) + "\n"},
  };
  for (const Case& c : cases) {
    const FlashImage image = LoadOk(c.text);
    EXPECT_EQ(image[0x10], 0xAB) << c.what;
    EXPECT_EQ(image[0x11], 0xCD) << c.what;
    EXPECT_EQ(image[0x20], 0xEF) << c.what;
    EXPECT_EQ(Written(image), 3) << c.what;
    EXPECT_EQ(image.HighestAddress(), 0x20) << c.what;
  }
}

TEST_F(HexLoadTest, RefusesFaultyTextWithoutAnImage) {
  // Later cases build on these values: address 0x0002 holds 0x30, so a record giving it 0x31
  // contradicts this one.
  const std::string good = Data(0x0000, {0x10, 0x20, 0x30});
  std::string badSum = good;
  // Swaps the last checksum digit for a different one that is still a hex digit, so length and
  // characters stay valid and just the sum is wrong. Here 03 + 10 + 20 + 30 is 63, the checksum
  // 9D, and the changed record ends in 90.
  badSum.back() = badSum.back() == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string text;
    // Counted from 1; 0 for a missing end record, a fault that belongs to no single line.
    int line;
    // The whole message is compared, wording included. Columns count from 1 with the colon as
    // column 1, so the G in ":0100000G00FF" stands in column 9.
    const char* error;
  };
  const Case cases[] = {
      {"checksum", good + "\n" + badSum + "\n" + kEnd, 2, "Zeile 2: Prüfsumme falsch"},
      {"checksum of the end record", ":00000001FE\n", 1, "Zeile 1: Prüfsumme falsch"},
      {"checksum of an ignored start address",
       Record(0, 0x05, {0, 0, 0, 0}).substr(0, 17) + "00\n" + kEnd, 1, "Zeile 1: Prüfsumme falsch"},
      {"non-hex digit in the data", ":0100000G00FF\n" + kEnd, 1,
       "Zeile 1: Zeichen 'G' in Spalte 9 ist keine Hexziffer"},
      {"non-hex digit in the count", good + "\n:x0000001FF\n", 2,
       "Zeile 2: Zeichen 'x' in Spalte 2 ist keine Hexziffer"},
      {"space inside a record", ":00000001 FF\n", 1,
       "Zeile 1: Zeichen ' ' in Spalte 10 ist keine Hexziffer"},
      {"non-ASCII character",
       ":01000000\xC3\xA4"
       "00\n" +
           kEnd,
       1, "Zeile 1: Zeichen Byte 0xC3 in Spalte 10 ist keine Hexziffer"},
      {"no colon", "00000001FF\n", 1, "Zeile 1: Satz beginnt nicht mit ':'"},
      {"indented record", good + "\n  " + kEnd + "\n", 2, "Zeile 2: Satz beginnt nicht mit ':'"},
      // Octal escapes end after three digits: \177 is DEL, \037 the byte 0x1F.
      {"DEL character", ":01000000\1770FF\n" + kEnd, 1,
       "Zeile 1: Zeichen Byte 0x7F in Spalte 10 ist keine Hexziffer"},
      {"control character", ":01000000\0370FF\n" + kEnd, 1,
       "Zeile 1: Zeichen Byte 0x1F in Spalte 10 ist keine Hexziffer"},
      {"colon alone", ":\n" + kEnd, 1, "Zeile 1: Satz zu kurz (1 Zeichen, nötig 11)"},
      {"count promises more data", ":0300000010203\n" + kEnd, 1,
       "Zeile 1: Satz zu kurz (14 Zeichen, nötig 17)"},
      // The checksum F0 cut to its F would still add up, read as F0.
      {"one character short", ":010000000FF\n" + kEnd, 1,
       "Zeile 1: Satz zu kurz (12 Zeichen, nötig 13)"},
      {"characters after the checksum", ":00000001FF00\n", 1,
       "Zeile 1: Zeichen nach der Prüfsumme (ab Spalte 12)"},
      // A lone 0 more would be read as a byte 00, which keeps the sum.
      {"one character after the checksum", ":00000001FF0\n", 1,
       "Zeile 1: Zeichen nach der Prüfsumme (ab Spalte 12)"},
      {"unknown record type", good + "\n" + Record(0, 0x06, {}) + "\n" + kEnd, 2,
       "Zeile 2: unbekannter Satztyp 06"},
      {"segment record with three bytes", Record(0, 0x02, {0, 1, 2}) + "\n" + kEnd, 1,
       "Zeile 1: Adresssatz (Typ 02) mit 3 statt 2 Datenbytes"},
      {"linear record with one byte", Record(0, 0x04, {0}) + "\n" + kEnd, 1,
       "Zeile 1: Adresssatz (Typ 04) mit 1 statt 2 Datenbytes"},
      {"no end record", good + "\n", 0, "Datei endet ohne Endsatz (Typ 01)"},
      {"empty text", "", 0, "Datei endet ohne Endsatz (Typ 01)"},
      {"an empty data record is no end", good + "\n" + Data(0, {}) + "\n", 0,
       "Datei endet ohne Endsatz (Typ 01)"},
      // The part is not known while the file is read: the bound is the
      // largest part's flash, and the writer refuses what a smaller one lacks.
      {"data at 32 KB", Data(0x8000, {1}) + "\n" + kEnd, 1,
       "Zeile 1: Adresse 0x8000 liegt außerhalb des Flash (höchstens 32 KB)"},
      {"record running past 32 KB", good + "\n" + Data(0x7FFF, {1, 2}) + "\n" + kEnd, 2,
       "Zeile 2: Adresse 0x8000 liegt außerhalb des Flash (höchstens 32 KB)"},
      {"above the image, below 64 KB", Data(0x9D01, {1}) + "\n" + kEnd, 1,
       "Zeile 1: Adresse 0x9D01 liegt außerhalb des Flash (höchstens 32 KB)"},
      {"linear base 1", LinearBase(0x0001) + "\n" + Data(0x0000, {1}) + "\n" + kEnd, 2,
       "Zeile 2: Adresse 0x10000 liegt außerhalb des Flash (höchstens 32 KB)"},
      {"segment base at 32 KB", SegmentBase(0x0800) + "\n" + Data(0x0000, {1}) + "\n" + kEnd, 2,
       "Zeile 2: Adresse 0x8000 liegt außerhalb des Flash (höchstens 32 KB)"},
      {"top of the linear space", LinearBase(0xFFFF) + "\n" + Data(0xFFFF, {1, 2}) + "\n" + kEnd, 2,
       "Zeile 2: Adresse 0xFFFFFFFF liegt außerhalb des Flash (höchstens 32 KB)"},
      // Two records giving one address different bytes: the file contradicts
      // itself, whichever record comes last.
      {"a byte given a second value", good + "\n" + Data(0x0002, {0x31}) + "\n" + kEnd, 2,
       "Zeile 2: Adresse 0x0002 hat schon in Zeile 1 den Wert 0x30, hier 0x31"},
      {"agreeing bytes before the differing one",
       good + "\n\n" + Data(0x0001, {0x20, 0x30, 0x40}) + "\n" + Data(0x0001, {0x20, 0x31}) + "\n" +
           kEnd,
       4, "Zeile 4: Adresse 0x0002 hat schon in Zeile 1 den Wert 0x30, hier 0x31"},
      {"one address through two segments",
       SegmentBase(0x0001) + "\n" + Data(0x0000, {0x12}) + "\n" + SegmentBase(0x0000) + "\n" +
           Data(0x0010, {0x34}) + "\n" + kEnd,
       4, "Zeile 4: Adresse 0x0010 hat schon in Zeile 2 den Wert 0x12, hier 0x34"},
      {"across an extended linear address record",
       Data(0x0010, {0x12}) + "\n" + LinearBase(0x0000) + "\n" + Data(0x000F, {0xFF, 0x34}) + "\n" +
           kEnd,
       3, "Zeile 3: Adresse 0x0010 hat schon in Zeile 1 den Wert 0x12, hier 0x34"},
      {"a stored 0xFF is a value too",
       Data(0x0010, {0xFF}) + "\n" + Data(0x0010, {0x00}) + "\n" + kEnd, 2,
       "Zeile 2: Adresse 0x0010 hat schon in Zeile 1 den Wert 0xFF, hier 0x00"},
      // Offsets wrap inside a segment only past 0xFFFF, far beyond the flash:
      // a record cannot reach its own start again, nor sneak bytes to 0x0000.
      {"record wrapping inside its segment",
       Data(0x0000, {0x12}) + "\n" + SegmentBase(0x0000) + "\n" + Data(0xFFFF, {0x12, 0x34}) +
           "\n" + kEnd,
       3, "Zeile 3: Adresse 0xFFFF liegt außerhalb des Flash (höchstens 32 KB)"},
      // Line numbers count every line end, blank lines included.
      {"counted across CR LF and blank lines", good + "\r\n\r\n \t\r\n" + badSum + "\r\n" + kEnd, 4,
       "Zeile 4: Prüfsumme falsch"},
      {"counted across lone CRs", good + "\r\r" + badSum + "\r" + kEnd, 3,
       "Zeile 3: Prüfsumme falsch"},
      {"LF then CR are two line ends", good + "\n\r" + badSum + "\n" + kEnd, 3,
       "Zeile 3: Prüfsumme falsch"},
  };

  // EXPECT rather than ASSERT, so that one failing case does not hide the ones after it.
  for (const Case& c : cases) {
    const HexLoad load = HexLoadText(c.text);
    EXPECT_FALSE(load.ok) << c.what;
    EXPECT_EQ(load.errorLine, c.line) << c.what;
    EXPECT_EQ(load.error, c.error) << c.what;
    EXPECT_TRUE(load.listing.empty()) << c.what;
    // Records read before the fault do not count either: where `good` precedes the faulty line,
    // this must be 0 and not 3.
    EXPECT_EQ(load.dataBytes, 0) << c.what;
    EXPECT_FALSE(load.image.has_value()) << c.what;
  }
}

TEST_F(HexLoadTest, RefusedTextLeavesNothingForTheNextLoad) {
  // Good records before the fault reach no image, neither this one nor the next.
  const HexLoad refused = HexLoadText(Lines({Data(0x0000, {1, 2, 3}), Data(0x8000, {4}), kEnd}));
  // The second record lies at 0x8000, the first address past 32 KB, so the refusal comes after
  // three good bytes were read. Without a refusal the rest of the test would show nothing.
  ASSERT_FALSE(refused.ok);
  EXPECT_FALSE(refused.image.has_value());
  const FlashImage next = LoadOk(kEnd);
  // Bytes left over from the refused text would show here as 3 written bytes, with 2 as the
  // highest address.
  EXPECT_EQ(Written(next), 0);
  EXPECT_EQ(next.HighestAddress(), 0);
}

// Several boards are written from one process at once: loads running side
// by side share nothing, each gives its own file's image and listing.
TEST_F(HexLoadTest, LoadsOnTwoThreadsAtOnceEachGiveTheirOwnFile) {
  // The files differ in content, length and start, but both cover 0x1000 to 0x1FFF. Loads sharing
  // a buffer would therefore overwrite each other there.
  const std::string texts[2] = {HexFile(Pattern(8192, 3)), HexFile(Pattern(6000, 4), 0x1000)};
  HexLoad alone[2];
  for (int n = 0; n < 2; ++n) {
    // The reference results are made one after the other, before a thread exists, and are just
    // read from then on.
    alone[n] = HexLoadText(texts[n]);
    ASSERT_TRUE(alone[n].ok) << alone[n].error;
  }
  // If both files gave the same image, a mix-up between the threads could not be seen.
  ASSERT_FALSE(*alone[0].image == *alone[1].image);
  ASSERT_EQ(alone[1].image->HighestAddress(), 0x1000 + 6000 - 1);

  constexpr int kLoads = 100;
  // Holds both threads back until the second one exists; otherwise the first could be through its
  // loads before the other starts.
  std::atomic<bool> go{false};
  // Each thread adds to its own element, and the sums are read after both joins, so plain ints do
  // without a lock.
  int exact[2] = {0, 0};
  const auto run = [&](int n) {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kLoads; ++i) {
      const HexLoad load = HexLoadText(texts[n]);
      // The chain gives 0 or 1 and is added as such. load.image is tested before it is
      // dereferenced, so a refused load counts as a miss instead of reading an empty optional.
      exact[n] += load.ok && load.image && *load.image == *alone[n].image &&
                  load.listing == alone[n].listing && load.dataBytes == alone[n].dataBytes;
    }
  };
  std::thread first(run, 0), second(run, 1);
  go = true;
  first.join();
  second.join();
  EXPECT_EQ(exact[0], kLoads);
  EXPECT_EQ(exact[1], kLoads);
}

}  // namespace
}  // namespace korvane
