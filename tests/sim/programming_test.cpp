// SPDX-License-Identifier: GPL-3.0-or-later
// What the simulated ATmega8 answers and stores: entering programming mode,
// the echo rule, flash, EEPROM, fuses, lock bits, signature, and the
// instructions it does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/sim/spi_bench.h"

namespace korvane::sim {
namespace {

using Programming = SimTest;

// Each case starts from a newly installed chip, so its counters cover that case alone. The wait is
// measured from RESET going low to the first SCK rise, and the bit loop adds about 5 us of its
// own. That puts the 19.99 ms case at roughly 19.995 ms, still too early. An enable sent too soon
// is counted as a violation and not as an instruction, and its third answer byte stays 0x00.
TEST_F(Programming, EnableEchoesOnlyAfterTwentyMsInReset) {
  struct Case {
    double settleMs;
    bool echoes;
  };
  for (const Case& c : {Case{25, true}, Case{20, true}, Case{19.99, false}, Case{5, false}}) {
    SCOPED_TRACE(c.settleMs);
    Start(Options{});
    PulseReset(c.settleMs);
    const Bytes answer = Send({0xAC, 0x53, 0x00, 0x00});
    EXPECT_EQ(answer[2], c.echoes ? 0x53 : 0x00);
    EXPECT_EQ(Count().violations, c.echoes ? 0u : 1u);
    EXPECT_EQ(Count().instructions, c.echoes ? 1u : 0u);
    if (!c.echoes) {
      // back() on an empty event list is undefined, so the test stops here if nothing was
      // recorded.
      ASSERT_FALSE(Events().empty());
      EXPECT_TRUE(Events().back().ignored);
      // The rejected enable leaves the chip deaf to everything else.
      EXPECT_EQ(ReadSignature(0), 0x00);
    }
  }
}

// TXD drives SCK and RTS drives RESET. Here RESET falls while SCK is still high, the reverse of
// the order PulseReset keeps, and the 25 ms wait rules out a short settling time as the cause. The
// chip still collects one instruction from the 32 clocks, but it is an unknown one rather than a
// timing violation.
TEST_F(Programming, ResetTakenWithSckHighLeavesChipOutOfStepUntilNextPulse) {
  port.LineTxd(true);
  port.LineRts(true);
  port.ClockDelay(1);
  port.LineRts(false);
  port.LineTxd(false);
  port.ClockDelay(25);
  EXPECT_NE(Send({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
  EXPECT_EQ(Count().unknownInstructions, 1u);
  EXPECT_EQ(Count().violations, 0u) << (Violations().empty() ? "" : Violations()[0]);

  // PulseReset inside this call takes SCK low before RESET falls, which puts chip and master back
  // in step.
  EXPECT_TRUE(EnterProgramming());
}

TEST_F(Programming, BeforeEnableNothingButProgrammingEnableIsUnderstood) {
  // An erase sets flash to 0xFF, so zeroed flash would reveal a chip erase that was obeyed before
  // the enable.
  Chip().flash.fill(0x00);
  PulseReset();
  EXPECT_EQ(Send({0xAC, 0x80, 0x00, 0x00}), (Bytes{0, 0, 0, 0}));
  // This outlasts the 9 ms of a chip erase, so the zeros that follow can't come from a chip busy
  // erasing.
  port.ClockDelay(10);
  EXPECT_EQ(Send({0x30, 0x00, 0x00, 0x00}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Count().unknownInstructions, 2u);
  EXPECT_EQ(Count().instructions, 0u);
  EXPECT_EQ(Chip().flash[0], 0x00);
}

// MISO runs one byte behind MOSI within an instruction: sending 40 00 05 AB returns 00 40 00 05.
// The echo does not cross into the next instruction, whose first answer byte is 0x00 and not 0xAB.
// A read replaces the fourth byte's echo with its data, here signature byte 1, 0x93.
TEST_F(Programming, EachByteEchoesThePreviousOneAndReadsAnswerInByteFour) {
  ASSERT_TRUE(EnterProgramming());
  EXPECT_EQ(Send({0x40, 0x00, 0x05, 0xAB}), (Bytes{0x00, 0x40, 0x00, 0x05}));
  EXPECT_EQ(Send({0x30, 0x00, 0x01, 0x00}), (Bytes{0x00, 0x30, 0x00, 0x93}));
  EXPECT_EQ(Send({0xAC, 0xA8, 0xD9, 0xD9})[2], 0xA8);
}

TEST_F(Programming, ErasedLoadedAndWrittenPageReadsBack) {
  Chip().flash.fill(0x00);
  ASSERT_TRUE(EnterProgramming());
  ChipErase();
  // The step of 0x0307 changes both bytes from word to word (0x1234, 0x153B, up to 0x700D for word
  // 31), so swapped bytes or misplaced words would show, and no value overflows 16 bits.
  const auto pattern = [](int i) { return static_cast<uint16_t>(0x1234 + i * 0x0307); };
  for (int i = 0; i < 32; ++i) LoadWord(i, pattern(i));
  const int page = 5;
  // WritePage takes a word address: page 5 starts at word 160, which is byte 320 of the flash
  // array.
  WritePage(page * 32);

  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    const int word = page * 32 + i;
    EXPECT_EQ(ReadFlash(word, false), pattern(i) & 0xFF);
    EXPECT_EQ(ReadFlash(word, true), pattern(i) >> 8);
    EXPECT_EQ(Chip().flash[word * 2], pattern(i) & 0xFF);
  }
  // Bytes 319 and 384 are the neighbours on either side of page 5; they keep the erased value if
  // the write stayed within its 64 bytes.
  EXPECT_EQ(Chip().flash[page * 64 - 1], 0xFF);
  EXPECT_EQ(Chip().flash[page * 64 + 64], 0xFF);
  EXPECT_EQ(Count().violations, 0u);
  EXPECT_EQ(Count().unknownInstructions, 0u);
}

// Programming can turn ones into zeros but not back, so old and new contents are ANDed: 0xF0 &
// 0x3C is 0x30. Only an erase brings the ones back.
TEST_F(Programming, PageWriteWithoutEraseOnlyClearsBits) {
  std::fill(Chip().flash.begin(), Chip().flash.begin() + 64, 0xF0);
  ASSERT_TRUE(EnterProgramming());
  LoadWholePage(0x3C3C);
  WritePage(0);
  EXPECT_EQ(ReadFlash(0, false), 0x30);
  EXPECT_EQ(ReadFlash(31, true), 0x30);
}

// The page is the word address divided by 32, modulo 128. 0x3841 is word 14401, giving 450, and
// 450 - 3 * 128 is page 66. The low five bits play no part: 0x0025 is word 37 and still selects
// page 1.
TEST_F(Programming, PageAddressBitsAboveTheChipsPagesAreIgnored) {
  struct Case {
    int wordAddress;
    int page;
  };
  for (const Case& c :
       {Case{0x1000, 0}, Case{0x1FE0, 127}, Case{0x0FE0, 127}, Case{0x0025, 1}, Case{0x3841, 66}}) {
    SCOPED_TRACE(c.wordAddress);
    Start(Options{});
    ASSERT_TRUE(EnterProgramming());
    LoadWholePage(0x0000);
    WritePage(c.wordAddress);
    int written = 0;
    // A new chip is all 0xFF, so a zero first byte marks a written page. Scanning all 128 pages
    // also catches a write that lands in a second place.
    for (int p = 0; p < 128; ++p) {
      if (Chip().flash[p * 64] == 0x00) {
        ++written;
        EXPECT_EQ(p, c.page);
      }
    }
    EXPECT_EQ(written, 1);
  }
}

// One load serves two page writes. If the first write emptied the buffer, page 3 would stay at
// 0xFF.
TEST_F(Programming, PageBufferKeepsItsContentsAfterAWrite) {
  ASSERT_TRUE(EnterProgramming());
  LoadWholePage(0xA55A);
  WritePage(2 * 32);
  WritePage(3 * 32);
  EXPECT_EQ(ReadFlash(3 * 32 + 7, true), 0xA5);
  EXPECT_EQ(ReadFlash(3 * 32 + 7, false), 0x5A);
}

TEST_F(Programming, SignatureIsTheAtmega8sUnlessAnotherPartIsFitted) {
  struct Case {
    Fault fault;
    std::array<uint8_t, 3> expected;
  };
  for (const Case& c :
       {Case{Fault::None, {0x1E, 0x93, 0x07}}, Case{Fault::OtherSignature, {0x1E, 0x94, 0x03}}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    Options options;
    options.fault = c.fault;
    // Set in both cases on purpose: without Fault::OtherSignature the chip ignores this option and
    // answers 1E 93 07.
    options.signature = {0x1E, 0x94, 0x03};
    Start(options);
    ASSERT_TRUE(EnterProgramming());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadSignature(i), c.expected[i]) << "byte " << i;
  }
}

TEST_F(Programming, CalibrationBytesReadByIndex) {
  Chip().calibration = {0x9A, 0x9B, 0x9C, 0x9D};
  ASSERT_TRUE(EnterProgramming());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Send({0x38, 0x00, static_cast<uint8_t>(i), 0x00})[3], 0x9A + i) << "index " << i;
  }
}

// The low fuse is stored as sent. The high fuse gets bit 5 forced to 0, so 0xE8 becomes 0xC8;
// serial programming depends on that bit staying programmed. The 5 ms waits cover the 4.5 ms a
// fuse write takes.
TEST_F(Programming, FusesWrittenReadBackButSpienStaysProgrammed) {
  ASSERT_TRUE(EnterProgramming());
  Send({0xAC, 0xA0, 0xE4, 0xE4});
  port.ClockDelay(5);
  Send({0xAC, 0xA8, 0xE8, 0xE8});  // would unprogram SPIEN (bit 5)
  port.ClockDelay(5);
  EXPECT_EQ(Send({0x50, 0x00, 0x00, 0x00})[3], 0xE4);
  EXPECT_EQ(Send({0x58, 0x08, 0x00, 0x00})[3], 0xC8);
  EXPECT_EQ(Chip().fuseLow, 0xE4);
  EXPECT_EQ(Chip().fuseHigh, 0xC8);
}

TEST_F(Programming, LockBitsGuardFlashEepromAndFuses) {
  struct Case {
    uint8_t written;
    uint8_t readBack;
    bool writable;
    bool readable;
  };
  // A zero bit is a programmed one. The value read back is the written one with bits 7 and 6 set,
  // for example 0x3D | 0xC0 = 0xFD.
  const Case cases[] = {
      {0xFF, 0xFF, true, true},    // nothing programmed
      {0xFE, 0xFE, false, true},   // LB1: no more programming
      {0xFC, 0xFC, false, false},  // LB1 and LB2: no verifying either
      {0x3D, 0xFD, true, true},    // LB2 alone is reserved; bits 7, 6 read 1
      {0xC3, 0xC3, true, true},    // boot lock bits bind only the chip's own SPM and LPM
      {0x00, 0xC0, false, false},  // everything programmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Start(Options{});
    // 0x55 and 0x66 differ both from the erased 0xFF and from the values written below, so a kept,
    // a changed and a masked byte can be told apart.
    Chip().flash[0] = 0x55;
    Chip().eeprom[1] = 0x66;
    ASSERT_TRUE(EnterProgramming());
    Send({0xAC, 0xE0, 0x00, c.written});
    port.ClockDelay(5);
    Send({0xAC, 0xE0, 0x00, 0xFF});  // lock bits only get programmed, never back
    port.ClockDelay(5);
    EXPECT_EQ(Send({0x58, 0x00, 0x00, 0x00})[3], c.readBack);

    LoadWholePage(0x0000);
    WritePage(0);
    Send({0xC0, 0x00, 0x01, 0x12});
    port.ClockDelay(10);
    Send({0xAC, 0xA0, 0xE4, 0xE4});
    port.ClockDelay(5);
    Send({0xAC, 0xA8, 0xC9, 0xC9});
    port.ClockDelay(5);
    // A locked chip drops the writes and keeps the old contents; 0xE1 and 0xD9 are the fuses of a
    // new chip.
    EXPECT_EQ(Chip().flash[0], c.writable ? 0x00 : 0x55);
    EXPECT_EQ(Chip().eeprom[1], c.writable ? 0x12 : 0x66);
    EXPECT_EQ(Chip().fuseLow, c.writable ? 0xE4 : 0xE1);
    EXPECT_EQ(Chip().fuseHigh, c.writable ? 0xC9 : 0xD9);
    // Fuses and lock bits read back whatever the lock.
    EXPECT_EQ(Send({0x50, 0x00, 0x00, 0x00})[3], Chip().fuseLow);
    EXPECT_EQ(Send({0x58, 0x08, 0x00, 0x00})[3], Chip().fuseHigh);
    // With reading locked the chip answers 0xFF although flash still holds 0x55, so the lock is
    // hiding data and not showing an erased cell.
    EXPECT_EQ(ReadFlash(0, false), c.readable ? Chip().flash[0] : 0xFF);
    EXPECT_EQ(Send({0xA0, 0x00, 0x01, 0x00})[3], c.readable ? Chip().eeprom[1] : 0xFF);

    ChipErase();
    EXPECT_EQ(Send({0x58, 0x00, 0x00, 0x00})[3], 0xFF) << "chip erase clears the lock bits";
    // Writes and reads refused by the lock are not counted as violations.
    EXPECT_EQ(Count().violations, 0u);
  }
}

// New lock bits are ANDed into the old: 0xFE, then 0xFF leaves 0xFE, 0xFC gives 0xFC, and the last
// 0xFE can't bring LB2 back.
TEST_F(Programming, LockBitsOnlyEverGoFurtherUntilChipErase) {
  ASSERT_TRUE(EnterProgramming());
  for (const uint8_t written : std::initializer_list<uint8_t>{0xFE, 0xFF, 0xFC, 0xFE}) {
    Send({0xAC, 0xE0, 0x00, written});
    port.ClockDelay(5);
  }
  EXPECT_EQ(Send({0x58, 0x00, 0x00, 0x00})[3], 0xFC) << "mode 2 lets mode 3 be set";
  ChipErase();
  EXPECT_EQ(Chip().lockBits, 0xFF);
  EXPECT_EQ(Count().violations, 0u);
}

// Unlike a flash page write, an EEPROM write replaces the byte: ANDing 0x0F with 0xF0 would leave
// 0x00. Address 0x1AB needs its ninth bit from the second instruction byte; losing it would hit
// 0x0AB instead.
TEST_F(Programming, EepromByteWrittenOverOldContentReadsBack) {
  Chip().eeprom[0x1AB] = 0x0F;
  ASSERT_TRUE(EnterProgramming());
  Send({0xC0, 0x01, 0xAB, 0xF0});
  port.ClockDelay(10);
  EXPECT_EQ(Send({0xA0, 0x01, 0xAB, 0x00})[3], 0xF0);
  EXPECT_EQ(Chip().eeprom[0x1AB], 0xF0);
  EXPECT_EQ(Chip().eeprom[0x0AB], 0xFF);
}

TEST_F(Programming, ChipEraseKeepsEepromOnlyWhenEesaveIsProgrammed) {
  struct Case {
    uint8_t fuseHigh;
    uint8_t eepromAfter;
  };
  // The two values differ only in bit 3, EESAVE: 0xD9 has it at 1, unprogrammed, and 0xD1 at 0,
  // programmed. Flash is cleared either way, which shows that the erase ran.
  for (const Case& c : {Case{0xD9, 0xFF}, Case{0xD1, 0x42}}) {
    SCOPED_TRACE(c.fuseHigh);
    Start(Options{});
    Chip().fuseHigh = c.fuseHigh;
    Chip().eeprom[7] = 0x42;
    Chip().flash[100] = 0x00;
    ASSERT_TRUE(EnterProgramming());
    ChipErase();
    EXPECT_EQ(Chip().eeprom[7], c.eepromAfter);
    EXPECT_EQ(Chip().flash[100], 0xFF);
  }
}

TEST_F(Programming, InstructionsTheAtmega8LacksAreNotUnderstood) {
  const Bytes lacking[] = {
      {0xF0, 0x00, 0x00, 0x00},  // Poll RDY/BSY of other parts
      {0xAC, 0x00, 0x00, 0x00}, {0x58, 0x01, 0x00, 0x00},
      {0x50, 0x08, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF},
  };
  ASSERT_TRUE(EnterProgramming());
  // A copy, so it keeps the state from before the unknown instructions for the comparison at the
  // end.
  const ChipState before = Chip();
  for (const Bytes& instruction : lacking) {
    SCOPED_TRACE(instruction[0]);
    // The counters already hold the Programming Enable and grow through the loop, so each pass
    // compares against its own starting values.
    const uint64_t taken = Count().instructions;
    const uint64_t unknown = Count().unknownInstructions;
    Send(instruction);
    EXPECT_EQ(Count().instructions, taken);
    EXPECT_EQ(Count().unknownInstructions, unknown + 1);
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().back().bytes, instruction);
    EXPECT_TRUE(Events().back().ignored);
  }
  EXPECT_EQ(Chip().flash, before.flash);
  EXPECT_EQ(Chip().eeprom, before.eeprom);
  EXPECT_EQ(Chip().fuseLow, before.fuseLow);
  EXPECT_EQ(Chip().fuseHigh, before.fuseHigh);
  EXPECT_EQ(Chip().lockBits, before.lockBits);
}

// PulseReset raises RESET for 1 ms before pulling it low again. That brief run is enough to drop
// programming mode, and the 25 ms wait alone does not restore it.
TEST_F(Programming, ResetReleasedEndsProgrammingMode) {
  ASSERT_TRUE(EnterProgramming());
  PulseReset();
  EXPECT_EQ(ReadSignature(0), 0x00);
  EXPECT_EQ(Count().unknownInstructions, 1u);
  EXPECT_TRUE(EnterProgramming());
  EXPECT_EQ(ReadSignature(0), 0x1E);
}

TEST_F(Programming, EventsRecordResetChangesAndInstructionsInOrder) {
  ClearEvents();
  PulseReset();
  Send({0xAC, 0x53, 0x00, 0x00});
  Send({0x30, 0x00, 0x02, 0x00});
  Send({0xF0, 0x00, 0x00, 0x00});

  const std::vector<Event>& events = Events();
  // Stops the test before the indexing below can run past the end of the list.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, Event::ResetHigh);
  EXPECT_EQ(events[1].kind, Event::ResetLow);
  EXPECT_EQ(events[2].bytes, (Bytes{0xAC, 0x53, 0x00, 0x00}));
  EXPECT_EQ(events[3].bytes, (Bytes{0x30, 0x00, 0x02, 0x00}));
  for (int i = 2; i < 5; ++i) EXPECT_EQ(events[i].kind, Event::Instruction);
  EXPECT_FALSE(events[2].ignored);
  EXPECT_FALSE(events[3].ignored);
  EXPECT_TRUE(events[4].ignored);
  EXPECT_FALSE(events[4].why.empty());
  // A level changes when its call returns: the 1 ms wait plus one call.
  EXPECT_EQ(events[1].atNs - events[0].atNs, 1'000'000 + NativeUartProfile().lineChangeNs);
  EXPECT_GE(events[2].atNs - events[1].atNs, 25'000'000);
  EXPECT_LT(events[2].atNs, events[3].atNs);
  EXPECT_LE(events[4].atNs, NowNs());
}

}  // namespace
}  // namespace korvane::sim
