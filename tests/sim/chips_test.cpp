// SPDX-License-Identifier: GPL-3.0-or-later
// What each chip the simulator can be answers and stores over its serial
// programming pins: memory and page sizes, the ends of its address space,
// EEPROM pages, Poll RDY/BSY, the extended fuse, its waits, the fuses that
// take RESET away and the clock its fuses select. The expected figures are
// written out from the data sheets, so that a wrong row of the part table
// cannot pass here by agreeing with itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parts/parts.h"
#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/sim/spi_bench.h"

namespace korvane::sim {
namespace {

struct Row {
  const Part* part;
  const char* name;
  std::array<uint8_t, 3> signature;
  int flashBytes;
  int pageWords;
  int eepromBytes;
  int eepromPageBytes;  // 0: bytewise only
  bool poll;
  // As shipped; extended -1 where there is none.
  uint8_t low, high;
  int extended;
  int extendedAllProgrammed;  // what AC A4 00 00 reads back as
  uint8_t lockAllProgrammed;  // what AC E0 00 00 reads back as
  int calibrationBytes;
  double eraseMs, flashMs, eepromMs, fuseMs;
};

// clang-format off
const Row kRows[] = {
    {&kAtmega8, "ATmega8", {0x1E, 0x93, 0x07}, 8192, 32, 512, 0, false, 0xE1, 0xD9, -1, -1, 0xC0,
     4, 9, 4.5, 9, 4.5},
    {&kAtmega48, "ATmega48", {0x1E, 0x92, 0x05}, 4096, 32, 256, 4, true, 0x62, 0xDF, 0xFF, 0xFE,
     0xFC, 1, 9, 4.5, 3.6, 4.5},
    {&kAtmega88, "ATmega88", {0x1E, 0x93, 0x0A}, 8192, 32, 512, 4, true, 0x62, 0xDF, 0xF9, 0xF8,
     0xC0, 1, 9, 4.5, 3.6, 4.5},
    {&kAtmega168, "ATmega168", {0x1E, 0x94, 0x06}, 16384, 64, 512, 4, true, 0x62, 0xDF, 0xF9,
     0xF8, 0xC0, 1, 9, 4.5, 3.6, 4.5},
    {&kAtmega328P, "ATmega328P", {0x1E, 0x95, 0x0F}, 32768, 64, 1024, 4, true, 0x62, 0xD9, 0xFF,
     0xF8, 0xC0, 1, 9, 4.5, 3.6, 4.5},
    {&kAtmega16, "ATmega16", {0x1E, 0x94, 0x03}, 16384, 64, 512, 0, true, 0xE1, 0x99, -1, -1, 0xC0,
     4, 9, 4.5, 9, 4.5},
    {&kAtmega32, "ATmega32", {0x1E, 0x95, 0x02}, 32768, 64, 1024, 0, true, 0xE1, 0x99, -1, -1, 0xC0,
     4, 9, 4.5, 9, 4.5},
};
// clang-format on

const Row& RowOf(const Part& part) {
  for (const Row& row : kRows)
    if (row.part == &part) return row;
  ADD_FAILURE() << "no row for " << part.name;
  return kRows[0];
}

Bytes At(uint8_t first, int address, uint8_t last) {
  return {first, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), last};
}

class Chips : public SimTest {
 protected:
  void StartAs(const Part& part, Options options = Options{}) {
    options.part = &part;
    Start(options);
  }
  uint8_t Poll() { return Send({0xF0, 0x00, 0x00, 0x00})[3]; }
  uint8_t ReadEeprom(int address) { return Send(At(0xA0, address, 0x00))[3]; }
  void WriteEeprom(const Row& row, int address, uint8_t value) {
    Send(At(0xC0, address, value));
    port.ClockDelay(row.eepromMs + 0.1);
  }
  void Wait(double ms) { port.ClockDelay(ms + 0.1); }
};

TEST_F(Chips, SignatureFuseAndLockBytesAndCalibrationAreTheFactorysOwn) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    StartAs(*row.part);
    ASSERT_TRUE(EnterProgramming());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadSignature(i), row.signature[i]) << "byte " << i;
    EXPECT_EQ(Send({0x50, 0x00, 0x00, 0x00})[3], row.low);
    EXPECT_EQ(Send({0x58, 0x08, 0x00, 0x00})[3], row.high);
    EXPECT_EQ(Send({0x58, 0x00, 0x00, 0x00})[3], 0xFF);
    if (row.extended >= 0) {
      EXPECT_EQ(Send({0x50, 0x08, 0x00, 0x00})[3], row.extended);
    }

    std::vector<uint8_t> calibration;
    for (int i = 0; i < 4; ++i)
      calibration.push_back(Send({0x38, 0x00, static_cast<uint8_t>(i), 0x00})[3]);
    for (int i = 0; i < 4; ++i) {
      // A part with one byte ignores the index; four bytes are four values.
      const int own = row.calibrationBytes == 1 ? 0 : i;
      EXPECT_EQ(calibration[i], Chip().calibration[own]) << "index " << i;
      EXPECT_NE(calibration[i], 0xFF) << "index " << i;
    }
    if (row.calibrationBytes == 4) {
      EXPECT_NE(calibration[0], calibration[3]);
    }

    // Bits the part lacks read 1 however they were written.
    Send({0xAC, 0xE0, 0x00, 0x00});
    Wait(row.fuseMs);
    EXPECT_EQ(Send({0x58, 0x00, 0x00, 0x00})[3], row.lockAllProgrammed);
    EXPECT_EQ(Count().violations, 0u) << (Violations().empty() ? "" : Violations()[0]);
    EXPECT_EQ(Count().unknownInstructions, 0u);
  }
  StartAs(kAtmega8);
  EXPECT_EQ(Chip().calibration, (std::array<uint8_t, 4>{0xA8, 0xA6, 0xA3, 0xA0}));
}

TEST_F(Chips, OtherSignatureFaultAnswersTheGivenSignatureOnEveryPart) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Options options;
    options.fault = Fault::OtherSignature;
    options.signature = {0x1E, 0x97, 0x02};
    StartAs(*row.part, options);
    ASSERT_TRUE(EnterProgramming());
    EXPECT_EQ(ReadSignature(1), 0x97);
    EXPECT_EQ(ReadSignature(2), 0x02);
    SetFault(Fault::None);
    ASSERT_TRUE(EnterProgramming());
    EXPECT_EQ(ReadSignature(1), row.signature[1]);
  }
}

TEST_F(Chips, LastFlashPageReadsBackAndAddressesBeyondTheFlashWrapAround) {
  const auto pattern = [](int i) { return static_cast<uint16_t>(0x1357 + i * 0x0203); };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    StartAs(*row.part);
    ASSERT_TRUE(EnterProgramming());
    const int words = row.flashBytes / 2;
    const int lastPage = words - row.pageWords;
    for (int i = 0; i < row.pageWords; ++i) LoadWord(i, pattern(i));
    // One word past the page buffer is its first word again.
    LoadWord(row.pageWords, 0x5AA5);
    WritePage(lastPage);

    EXPECT_EQ(ReadFlash(lastPage, false), 0xA5);
    EXPECT_EQ(ReadFlash(lastPage, true), 0x5A);
    for (int i = 1; i < row.pageWords; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ReadFlash(lastPage + i, false), pattern(i) & 0xFF);
      EXPECT_EQ(ReadFlash(lastPage + i, true), pattern(i) >> 8);
    }
    EXPECT_EQ(Chip().flash[row.flashBytes - 1], pattern(row.pageWords - 1) >> 8);
    EXPECT_EQ(Chip().flash[lastPage * 2 - 1], 0xFF) << "the page before is untouched";
    // Word addresses beyond the flash: the higher bits fall away.
    EXPECT_EQ(ReadFlash(words + lastPage + row.pageWords - 1, true),
              pattern(row.pageWords - 1) >> 8);

    for (int i = 0; i < row.pageWords; ++i) LoadWord(i, 0x0000);
    WritePage(words + row.pageWords - 1);  // the first page, seen from beyond the end
    EXPECT_EQ(Chip().flash[0], 0x00);
    EXPECT_EQ(Chip().flash[row.pageWords * 2 - 1], 0x00);
    EXPECT_EQ(Chip().flash[row.pageWords * 2], 0xFF);
    EXPECT_TRUE(std::all_of(Chip().flash.begin() + row.flashBytes, Chip().flash.end(),
                            [](uint8_t b) { return b == 0xFF; }))
        << "nothing lands beyond the part's flash";
    EXPECT_EQ(Count().violations, 0u) << (Violations().empty() ? "" : Violations()[0]);
  }
}

TEST_F(Chips, EepromTakesBytesEverywhereAndPagesOnlyWhereThePartHasThem) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    StartAs(*row.part);
    const std::array<uint8_t, 4> old = {0x11, 0x22, 0x33, 0x44};
    std::copy(old.begin(), old.end(), Chip().eeprom.begin() + 0x10);
    ASSERT_TRUE(EnterProgramming());
    const int last = row.eepromBytes - 1;
    WriteEeprom(row, last, 0xA5);
    EXPECT_EQ(Chip().eeprom[last], 0xA5);
    EXPECT_EQ(ReadEeprom(last), 0xA5);
    // Addresses beyond the EEPROM wrap around.
    WriteEeprom(row, row.eepromBytes, 0x5A);
    EXPECT_EQ(Chip().eeprom[0], 0x5A);
    EXPECT_EQ(ReadEeprom(row.eepromBytes + last), 0xA5);
    EXPECT_TRUE(std::all_of(Chip().eeprom.begin() + row.eepromBytes, Chip().eeprom.end(),
                            [](uint8_t b) { return b == 0xFF; }));

    // Offsets 0 and 2 loaded and written, then offset 5, which a 4-byte page takes as 1.
    const uint64_t unknown = Count().unknownInstructions;
    Send({0xC1, 0x00, 0x00, 0xB0});
    Send({0xC1, 0x00, 0x02, 0xB2});
    Send(At(0xC2, 0x12, 0x00));  // any address inside the page
    Wait(row.eepromMs);
    const std::array<uint8_t, 4> firstWrite =
        row.eepromPageBytes != 0 ? std::array<uint8_t, 4>{0xB0, 0x22, 0xB2, 0x44} : old;
    EXPECT_TRUE(std::equal(firstWrite.begin(), firstWrite.end(), Chip().eeprom.begin() + 0x10));

    Send(At(0xC2, 0x10, 0x00));  // nothing loaded since: nothing programmed
    Wait(row.eepromMs);
    Send({0xC1, 0x00, 0x05, 0xC5});
    Send(At(0xC2, 0x10, 0x00));
    Wait(row.eepromMs);
    const std::array<uint8_t, 4> secondWrite =
        row.eepromPageBytes != 0 ? std::array<uint8_t, 4>{0xB0, 0xC5, 0xB2, 0x44} : old;
    EXPECT_TRUE(std::equal(secondWrite.begin(), secondWrite.end(), Chip().eeprom.begin() + 0x10));
    EXPECT_EQ(Chip().eeprom[0x14], 0xFF) << "the next page is untouched";
    EXPECT_EQ(Count().unknownInstructions - unknown, row.eepromPageBytes != 0 ? 0u : 6u);
    EXPECT_EQ(Count().violations, 0u) << (Violations().empty() ? "" : Violations()[0]);
  }
}

struct BusyCase {
  const char* what;  // as the violation text names it
  Bytes instruction;
  double Row::*needs;
  bool needsEepromPages;
};

const BusyCase kBusyCases[] = {
    {"chip erase", {0xAC, 0x80, 0x00, 0x00}, &Row::eraseMs, false},
    {"page write", {0x4C, 0x00, 0x40, 0x00}, &Row::flashMs, false},
    {"EEPROM write", {0xC0, 0x00, 0x10, 0x77}, &Row::eepromMs, false},
    {"EEPROM page write", {0xC2, 0x00, 0x10, 0x00}, &Row::eepromMs, true},
    {"fuse write", {0xAC, 0xA8, 0x00, 0xD9}, &Row::fuseMs, false},
    {"lock write", {0xAC, 0xE0, 0x00, 0xFF}, &Row::fuseMs, false},
};

// The next instruction's first rising edge comes a few microseconds after
// the wait: one line call, the 1 us MOSI setup, another line call.
TEST_F(Chips, WritesKeepTheChipBusyForItsWaitAndAPollMayAskMeanwhile) {
  for (const Row& row : kRows) {
    for (const BusyCase& c : kBusyCases) {
      if (c.needsEepromPages && row.eepromPageBytes == 0) continue;
      const double needs = row.*c.needs;
      SCOPED_TRACE(std::string(row.name) + ", " + c.what);
      Bytes instruction = c.instruction;
      if (instruction[1] == 0xA8) instruction[3] = row.high;  // changes nothing

      // Anything but a poll is too early and ignored.
      StartAs(*row.part);
      ASSERT_TRUE(EnterProgramming());
      Send(instruction);
      port.ClockDelay(needs - 0.05);
      EXPECT_EQ(ReadSignature(0), 0xFF);
      ASSERT_EQ(Violations().size(), 1u);
      EXPECT_NE(Violations()[0].find(std::string(c.what) + ":"), std::string::npos)
          << Violations()[0];

      // The poll answers in its fourth byte, about 0.25 ms after it began.
      StartAs(*row.part);
      ASSERT_TRUE(EnterProgramming());
      Send(instruction);
      port.ClockDelay(needs - 0.5);
      if (row.poll) {
        EXPECT_EQ(Poll(), 0x01) << "busy";
        EXPECT_EQ(Count().violations, 0u) << (Violations().empty() ? "" : Violations()[0]);
        EXPECT_FALSE(Events().back().ignored);
        port.ClockDelay(0.5);
        EXPECT_EQ(Poll(), 0x00) << "ready";
      } else {
        port.ClockDelay(0.6);
      }
      EXPECT_EQ(ReadSignature(0), 0x1E);
      EXPECT_EQ(Count().violations, 0u) << (Violations().empty() ? "" : Violations()[0]);
      EXPECT_EQ(Count().unknownInstructions, 0u);
    }
  }
}

TEST_F(Chips, PollAndOtherInstructionsExistOnlyWhereTheDataSheetListsThem) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    StartAs(*row.part);
    ASSERT_TRUE(EnterProgramming());
    const ChipState before = Chip();
    const std::string unknown = std::string("not an instruction of the ") + row.name;
    struct Case {
      Bytes instruction;
      bool exists;
    };
    const Case cases[] = {
        {{0xF0, 0x00, 0x00, 0x00}, row.poll},
        {{0x50, 0x08, 0x00, 0x00}, row.extended >= 0},
        {{0xAC, 0xA4, 0x00, 0x00}, row.extended >= 0},
        {{0xC1, 0x00, 0x00, 0xFF}, row.eepromPageBytes != 0},
        {{0xC2, 0x00, 0x00, 0x00}, row.eepromPageBytes != 0},
        {{0x58, 0x01, 0x00, 0x00}, false},
        {{0xFF, 0xFF, 0xFF, 0xFF}, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << int{c.instruction[0]} << " " << int{c.instruction[1]});
      const uint64_t unknownBefore = Count().unknownInstructions;
      const Bytes answer = Send(c.instruction);
      port.ClockDelay(10);
      EXPECT_EQ(Count().unknownInstructions - unknownBefore, c.exists ? 0u : 1u);
      ASSERT_FALSE(Events().empty());
      EXPECT_EQ(Events().back().ignored, !c.exists);
      if (!c.exists) {
        EXPECT_EQ(Events().back().why, unknown);
        EXPECT_EQ(answer[3], c.instruction[2]) << "echoed like any other";
      }
    }
    if (row.extended < 0) {
      EXPECT_EQ(Chip().fuseExtended, before.fuseExtended);
    }
    EXPECT_EQ(Chip().eeprom, before.eeprom);
  }
}

TEST_F(Chips, ExtendedFuseIsWrittenWithItsMissingBitsReadingOne) {
  for (const Row& row : kRows) {
    if (row.extended < 0) continue;
    SCOPED_TRACE(row.name);
    StartAs(*row.part);
    ASSERT_TRUE(EnterProgramming());
    Send({0xAC, 0xA4, 0x00, 0x00});
    Wait(row.fuseMs);
    EXPECT_EQ(Send({0x50, 0x08, 0x00, 0x00})[3], row.extendedAllProgrammed);
    EXPECT_EQ(Chip().fuseExtended, row.extendedAllProgrammed);
    Send({0xAC, 0xA4, 0x00, 0xFF});
    Wait(row.fuseMs);
    EXPECT_EQ(Send({0x50, 0x08, 0x00, 0x00})[3], 0xFF);
    EXPECT_EQ(Send({0x50, 0x00, 0x00, 0x00})[3], row.low) << "the other fuses stay";
    EXPECT_EQ(Send({0x58, 0x08, 0x00, 0x00})[3], row.high);

    // LB1 locks the extended fuse with the others.
    Send({0xAC, 0xE0, 0x00, 0xFE});
    Wait(row.fuseMs);
    Send({0xAC, 0xA4, 0x00, 0x00});
    Wait(row.fuseMs);
    EXPECT_EQ(Send({0x50, 0x08, 0x00, 0x00})[3], 0xFF);
    EXPECT_EQ(Count().violations, 0u) << (Violations().empty() ? "" : Violations()[0]);
  }
}

TEST_F(Chips, SpienCannotBeUnprogrammedAndEesaveKeepsTheEepromThroughAnErase) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    StartAs(*row.part);
    ASSERT_TRUE(EnterProgramming());
    Send({0xAC, 0xA8, 0x00, 0xFF});
    Wait(row.fuseMs);
    EXPECT_EQ(Send({0x58, 0x08, 0x00, 0x00})[3], 0xDF) << "SPIEN (bit 5) still programmed";

    struct Case {
      uint8_t high;
      bool kept;
    };
    for (const Case& c : {Case{0xF7, true}, Case{0xFF, false}}) {  // EESAVE is bit 3
      SCOPED_TRACE(c.high);
      Send({0xAC, 0xA8, 0x00, c.high});
      Wait(row.fuseMs);
      Chip().eeprom[5] = 0x42;
      Chip().flash[5] = 0x00;
      ChipErase();
      EXPECT_EQ(Chip().eeprom[5], c.kept ? 0x42 : 0xFF);
      EXPECT_EQ(Chip().flash[5], 0xFF);
    }
    EXPECT_EQ(Count().violations, 0u) << (Violations().empty() ? "" : Violations()[0]);
  }
}

// RESET taken by RSTDISBL or DWEN is beyond a serial programmer's reach.
TEST_F(Chips, FusesThatTakeResetAwayLockTheProgrammerOutFromTheNextReset) {
  struct Case {
    const Part* part;
    uint8_t high;
    const char* why;  // nullptr: the chip still enters programming
  };
  const Case cases[] = {
      {&kAtmega8, 0x59, "RESET is a port pin (RSTDISBL programmed)"},
      {&kAtmega8, 0xD9, nullptr},
      {&kAtmega48, 0x9F, "RESET is the debugWIRE line (DWEN programmed)"},
      {&kAtmega168, 0x5F, "RESET is a port pin (RSTDISBL programmed)"},
      {&kAtmega328P, 0x59, "RESET is a port pin (RSTDISBL programmed)"},
      {&kAtmega328P, 0x99, "RESET is the debugWIRE line (DWEN programmed)"},
      {&kAtmega328P, 0xD1, nullptr},
      // Their bits 7 and 6 are OCDEN and JTAGEN, which leave RESET alone.
      {&kAtmega16, 0x19, nullptr},
      {&kAtmega32, 0x19, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part->name << " " << std::hex << int{c.high});
    StartAs(*c.part);
    ASSERT_TRUE(EnterProgramming());
    Send({0xAC, 0xA8, 0x00, c.high});
    Wait(RowOf(*c.part).fuseMs);
    EXPECT_EQ(Send({0x58, 0x08, 0x00, 0x00})[3], c.high);
    EXPECT_EQ(ReadSignature(0), 0x1E) << "in effect only from the next reset";

    for (const char* how : {"reset", "power-up"}) {
      SCOPED_TRACE(how);
      if (std::string(how) == "reset") {
        PulseReset();
      } else {
        SetFault(Fault::NoSupply);
        SetFault(Fault::None);
        port.ClockDelay(25);
      }
      const uint64_t unknown = Count().unknownInstructions;
      EXPECT_EQ(Send({0xAC, 0x53, 0x00, 0x00})[2], c.why != nullptr ? 0x00 : 0x53);
      ASSERT_FALSE(Events().empty());
      if (c.why != nullptr) {
        EXPECT_EQ(Events().back().why, c.why);
        EXPECT_EQ(Count().unknownInstructions, unknown + 1);
        EXPECT_EQ(ReadSignature(0), 0x00);
      } else {
        EXPECT_EQ(ReadSignature(0), 0x1E);
      }
    }
    EXPECT_EQ(Count().violations, 0u) << (Violations().empty() ? "" : Violations()[0]);
  }
}

// SCK is high for one modem read and one line call and low for two line
// calls: with both costs equal, each phase lasts twice the profile's figure.
TEST_F(Chips, CpuClockFollowsTheLowFuseAndGovernsTheSckPhases) {
  struct Case {
    const Part* part;
    std::optional<uint8_t> fuseLow;  // nullopt: as shipped
    uint32_t externalHz;
    int64_t lineNs;
    bool accepted;
  };
  const Case cases[] = {
      // x8 as shipped: internal 8 MHz divided by 8. 2 cycles at 1 MHz: 2000 ns.
      {&kAtmega48, std::nullopt, 0, 1000, false},
      {&kAtmega48, std::nullopt, 0, 1001, true},
      {&kAtmega88, std::nullopt, 0, 1000, false},
      {&kAtmega168, std::nullopt, 0, 1001, true},
      {&kAtmega328P, std::nullopt, 0, 1000, false},
      {&kAtmega328P, std::nullopt, 0, 1001, true},
      // CKDIV8 unprogrammed: 8 MHz, 250 ns.
      {&kAtmega328P, 0xE2, 0, 125, false},
      {&kAtmega328P, 0xE2, 0, 126, true},
      {&kAtmega48, 0xE2, 0, 126, true},
      // The 128 kHz oscillator: 15625 ns.
      {&kAtmega328P, 0xE3, 0, 7812, false},
      {&kAtmega328P, 0xE3, 0, 7813, true},
      // 16 MHz crystal: 3 cycles, 187.5 ns; divided by 8: 2 MHz, 1000 ns.
      {&kAtmega328P, 0xFF, 16'000'000, 93, false},
      {&kAtmega328P, 0xFF, 16'000'000, 94, true},
      {&kAtmega328P, 0x7F, 16'000'000, 500, false},
      {&kAtmega328P, 0x7F, 16'000'000, 501, true},
      // Watch crystal: 61035 ns.
      {&kAtmega168, 0xE5, 0, 30517, false},
      {&kAtmega168, 0xE5, 0, 30518, true},
      // External clock at 2 MHz.
      {&kAtmega88, 0xE0, 2'000'000, 500, false},
      {&kAtmega88, 0xE0, 2'000'000, 501, true},
      // The ATmega16 and 32 as shipped: internal 1 MHz; CKSEL 0100: 8 MHz.
      {&kAtmega16, std::nullopt, 0, 1000, false},
      {&kAtmega16, std::nullopt, 0, 1001, true},
      {&kAtmega32, 0xE4, 0, 125, false},
      {&kAtmega32, 0xE4, 0, 126, true},
      {&kAtmega16, 0xEF, 16'000'000, 94, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.part->name << ", fuse low " << std::hex << int{c.fuseLow.value_or(0)}
                 << std::dec << ", " << c.lineNs << " ns");
    Options options = WithProfile({"test", c.lineNs, c.lineNs, 0, 0});
    if (c.externalHz != 0) options.externalClockHz = c.externalHz;
    StartAs(*c.part, options);
    if (c.fuseLow) Chip().fuseLow = *c.fuseLow;
    PulseReset();
    EXPECT_EQ(Send({0xAC, 0x53, 0x00, 0x00}, 0)[2], c.accepted ? 0x53 : 0x00);
    EXPECT_EQ(Count().violations, c.accepted ? 0u : 1u);
  }
}

TEST_F(Chips, InstallRecordsThePartInTheChipAndStartsItFactoryFresh) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Chip().fuseLow = 0x00;
    StartAs(*row.part);
    EXPECT_EQ(Chip().part, row.part);
    EXPECT_EQ(&InstalledPart(), row.part);
    EXPECT_EQ(Chip(), FactoryChip(*row.part));
    EXPECT_EQ(Chip().fuseLow, row.low);
  }
  Uninstall();
  EXPECT_EQ(&InstalledPart(), &kAtmega8);
}

}  // namespace
}  // namespace korvane::sim
