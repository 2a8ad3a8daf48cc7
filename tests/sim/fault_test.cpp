// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of a real bench played by the simulated adapter and chip: a MISO
// line stuck at one level, a flash byte that will not program, the adapter
// pulled out in the middle of a page, a chip that stays busy after erasing,
// EEPROM, lock and fuse writes that are taken but do not land as sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/sim/spi_bench.h"

namespace korvane::sim {
namespace {

using Faults = SimTest;

Options WithFault(Fault fault) {
  Options options;
  options.fault = fault;
  return options;
}

bool AllErased(const ChipState& chip) {
  return std::all_of(chip.flash.begin(), chip.flash.end(), [](uint8_t b) { return b == 0xFF; });
}

// The chip still hears every instruction; only its answers are lost.
TEST_F(Faults, StuckMisoAnswersOneLevelWhileTheChipStillListens) {
  struct Case {
    Fault fault;
    uint8_t level;
  };
  for (const Case& c : {Case{Fault::MisoStuckHigh, 0xFF}, Case{Fault::MisoStuckLow, 0x00}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    Start(WithFault(c.fault));
    Chip().flash.fill(0x00);
    PulseReset();
    EXPECT_EQ(Send({0xAC, 0x53, 0x00, 0x00}), (Bytes{c.level, c.level, c.level, c.level}));
    EXPECT_EQ(Count().instructions, 1u);
    EXPECT_EQ(ReadSignature(0), c.level);
    ChipErase();
    EXPECT_TRUE(AllErased(Chip()));

    SetFault(Fault::None);
    EXPECT_EQ(ReadSignature(1), 0x93) << "programming mode was entered all along";
  }
}

TEST_F(Faults, WeakFlashByteStaysErasedWhileTheRestOfItsPageLands) {
  for (const int weak : {-1, 0x0000, 0x1FFF}) {  // -1: the default byte
    SCOPED_TRACE(weak);
    Options options = WithFault(Fault::WeakFlashByte);
    if (weak >= 0) options.weakByte = static_cast<uint16_t>(weak);
    Start(options);
    const int address = weak >= 0 ? weak : 0x0123;
    const int page = address / 64;
    ASSERT_TRUE(EnterProgramming());
    ChipErase();
    LoadWholePage(0x0000);
    WritePage(page * 32);
    WritePage(page * 32);  // a second try does not help
    for (int offset = 0; offset < 64; ++offset) {
      const int at = page * 64 + offset;
      const uint8_t expected = at == address ? 0xFF : 0x00;
      EXPECT_EQ(ReadFlash(at / 2, at % 2 == 1), expected) << "byte 0x" << std::hex << at;
      EXPECT_EQ(Chip().flash[at], expected);
    }
    EXPECT_EQ(Count().violations, 0u);
  }
}

// From the pull on, the chip runs (its RESET pulled up) and the programmer
// reads nothing but zeros, exactly as when unplugged.
TEST_F(Faults, AdapterPulledAfterSomePageLoadsFollowingTheErase) {
  for (const int after : {40, 1}) {
    SCOPED_TRACE(after);
    Options options = WithFault(Fault::PulledMidPage);
    options.pulledAfterLoads = after;
    Start(options);
    Chip().flash.fill(0x00);
    ASSERT_TRUE(EnterProgramming());
    LoadWholePage(0x0000);  // loads before any erase do not count
    EXPECT_EQ(ReadSignature(0), 0x1E);
    ChipErase();
    const uint64_t taken = Count().instructions;
    LoadWholePage(0x1234);
    EXPECT_EQ(Count().instructions, taken + static_cast<uint64_t>(after));
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().back().kind, Event::ResetHigh);

    WritePage(0);
    EXPECT_EQ(Send({0x30, 0x00, 0x00, 0x00}), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(port.LineCts(), 0);
    EXPECT_EQ(Count().instructions, taken + static_cast<uint64_t>(after));
    EXPECT_TRUE(AllErased(Chip())) << "erased, and the page was never written";

    SetFault(Fault::None);  // plugged back in
    EXPECT_TRUE(EnterProgramming());
  }
}

TEST_F(Faults, ChipThatStaysBusyAfterEraseIgnoresEverythingAfterIt) {
  Start(WithFault(Fault::StaysBusy));
  Chip().flash.fill(0x00);
  ASSERT_TRUE(EnterProgramming());
  EXPECT_EQ(ReadSignature(0), 0x1E) << "busy only after an erase";
  ChipErase();
  EXPECT_TRUE(AllErased(Chip()));

  port.ClockDelay(1000);
  ClearEvents();
  EXPECT_EQ(ReadSignature(0), 0xFF);
  LoadWholePage(0x0000);
  WritePage(0);
  PulseReset();  // not even a new reset helps
  EXPECT_NE(Send({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
  EXPECT_TRUE(AllErased(Chip()));
  size_t instructions = 0;
  for (const Event& event : Events()) {
    if (event.kind != Event::Instruction) continue;
    ++instructions;
    EXPECT_TRUE(event.ignored);
    EXPECT_NE(event.why.find("never ready"), std::string::npos) << event.why;
  }
  EXPECT_EQ(instructions, 1u + 64u + 1u + 1u);
  // The programmer kept every wait; the chip is to blame.
  EXPECT_EQ(Count().violations, 0u);

  SetFault(Fault::None);
  EXPECT_TRUE(EnterProgramming());
  EXPECT_EQ(ReadSignature(1), 0x93);
}

// Each write is taken (echoed, counted, no timing broken) and only the
// memory it was meant for shows the fault; the same writes land without it.
TEST_F(Faults, WritesTakenButNotLandingAsSent) {
  struct Read {
    Bytes instruction;
    uint8_t withFault, without;
  };
  struct Case {
    const char* what;
    Fault fault;
    const Part* part;
    std::vector<Bytes> writes;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"EEPROM byte writes",
       Fault::WeakEepromByte,
       &kAtmega8,
       {{0xC0, 0x00, 0x10, 0x5A}, {0xC0, 0x00, 0x11, 0xA5}},
       {{{0xA0, 0x00, 0x10, 0x00}, 0xFF, 0x5A}, {{0xA0, 0x00, 0x11, 0x00}, 0xA5, 0xA5}}},
      {"EEPROM page write",
       Fault::WeakEepromByte,
       &kAtmega328P,
       {{0xC1, 0x00, 0x00, 0x5A}, {0xC1, 0x00, 0x01, 0xA5}, {0xC2, 0x00, 0x10, 0x00}},
       {{{0xA0, 0x00, 0x10, 0x00}, 0xFF, 0x5A}, {{0xA0, 0x00, 0x11, 0x00}, 0xA5, 0xA5}}},
      {"lock bits",
       Fault::FailingLockWrites,
       &kAtmega8,
       {{0xAC, 0xE0, 0x00, 0xFC}, {0xC0, 0x00, 0x01, 0x12}},
       // LB1 not programmed: the EEPROM write after it still lands.
       {{{0x58, 0x00, 0x00, 0x00}, 0xFF, 0xFC}, {{0xA0, 0x00, 0x01, 0x00}, 0x12, 0xFF}}},
      {"high fuse, the low one unharmed",
       Fault::FlippedFuseBit,
       &kAtmega8,
       {{0xAC, 0xA8, 0x00, 0xD1}, {0xAC, 0xA0, 0x00, 0xE4}},
       {{{0x58, 0x08, 0x00, 0x00}, 0xD9, 0xD1}, {{0x50, 0x00, 0x00, 0x00}, 0xE4, 0xE4}}},
      {"high fuse of another part",
       Fault::FlippedFuseBit,
       &kAtmega328P,
       {{0xAC, 0xA8, 0x00, 0xD7}},
       {{{0x58, 0x08, 0x00, 0x00}, 0xDF, 0xD7}}},
  };
  for (const Case& c : cases) {
    for (const bool faulty : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (faulty ? ", with the fault" : ", without"));
      Options options = WithFault(faulty ? c.fault : Fault::None);
      options.part = c.part;
      options.signature = c.part->signature;
      Start(options);
      ASSERT_TRUE(EnterProgramming());
      for (const Bytes& write : c.writes) {
        EXPECT_EQ(Send(write)[2], write[1]) << "echoed";
        port.ClockDelay(10);
      }
      for (const Read& read : c.reads) {
        EXPECT_EQ(Send(read.instruction)[3], faulty ? read.withFault : read.without)
            << "read " << std::hex << int{read.instruction[0]} << " " << int{read.instruction[2]};
      }
      EXPECT_EQ(Count().instructions, 1 + c.writes.size() + c.reads.size());
      EXPECT_EQ(Count().unknownInstructions, 0u);
      EXPECT_EQ(Count().violations, 0u);
    }
  }
  // Another byte or other bits where the options say so.
  Options options = WithFault(Fault::WeakEepromByte);
  options.weakEepromByte = 0x01FF;
  Start(options);
  ASSERT_TRUE(EnterProgramming());
  Send({0xC0, 0x01, 0xFF, 0x00});
  port.ClockDelay(10);
  Send({0xC0, 0x00, 0x10, 0x00});
  port.ClockDelay(10);
  EXPECT_EQ(Chip().eeprom[0x01FF], 0xFF);
  EXPECT_EQ(Chip().eeprom[0x0010], 0x00);
  options = WithFault(Fault::FlippedFuseBit);
  options.flippedFuseBits = 0x01;
  Start(options);
  ASSERT_TRUE(EnterProgramming());
  Send({0xAC, 0xA8, 0x00, 0xD9});
  port.ClockDelay(10);
  EXPECT_EQ(Chip().fuseHigh, 0xD8);
}

}  // namespace
}  // namespace korvane::sim
