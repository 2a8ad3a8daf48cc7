// SPDX-License-Identifier: GPL-3.0-or-later
// Every job clocks a chip by the internal oscillator its fuses select, from
// right after the signature on, and a chip that does not keep up with that
// pace gets the job at the factory hold instead, with the same result.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/hex.h"
#include "isp/chip_reader.h"
#include "isp/eeprom.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "isp/lock_writer.h"
#include "serial/platform.h"
#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/support/adapter_door_port.h"
#include "tests/support/hex_text.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

using testing::HexFile;
using testing::Pattern;

std::string FirstViolation() { return sim::Violations().empty() ? "" : sim::Violations().front(); }

int64_t ShortestSckLevelNs() {
  return std::min(sim::Count().shortestSckLowNs, sim::Count().shortestSckHighNs);
}

// The simulated adapter reached through its door, with a chip that has lost
// step once it saw a level too short for the clock it really runs on (the
// simulator's own judgement of that): its MISO is noise, read as 0, until
// the next RESET edge.
class LosesStepPort final : public testing::AdapterDoorPort {
 protected:
  bool Cts() override {
    return sim::Count().violations == inStepSince_ && sim::AdapterCts();
  }
  void ResetMoved() override { inStepSince_ = sim::Count().violations; }

 private:
  uint64_t inStepSince_ = 0;
};

class ChipClock : public testing::SimTarget {
 protected:
  void StartChip(const Part& part, uint8_t low) {
    sim::Options options;
    options.profile = sim::IdealProfile();  // the levels the chip sees are the holds
    options.part = &part;
    options.signature = part.signature;
    Start(options);
    sim::Chip().fuseLow = low;
  }

  void Load(const std::vector<uint8_t>& bytes) {
    const HexLoad load = HexLoadText(HexFile(bytes));
    ASSERT_TRUE(load.ok) << load.error;
    image_ = *load.image;
  }

  FlashImage image_;
};

TEST_F(ChipClock, everyJobRunsAtThePaceOfTheInternalClockTheFusesSelect) {
  struct Chip {
    const Part* part;
    uint8_t low;
    int64_t shortestNs;
  };
  const Chip chips[] = {
      {&kAtmega8, 0xE4, 313},      // CKSEL 0100: internal 8 MHz, 2.5 of its cycles
      {&kAtmega328P, 0x62, 2500},  // the factory setting: 8 MHz divided by 8
      {&kAtmega328P, 0xE2, 313},   // 8 MHz undivided
  };
  const std::vector<uint8_t> code = Pattern(3 * 64 + 5);
  const std::vector<uint8_t> data = Pattern(40, 7);
  // Each job is checked against what the chip holds afterwards.
  struct Job {
    const char* name;
    std::function<bool()> run;
  };
  const Job jobs[] = {
      {"flash",
       [&] {
         Load(code);
         return FlashWrite(image_, IspReport{}, kFastTiming).outcome == FlashOutcome::Written &&
                std::equal(code.begin(), code.end(), sim::Chip().flash.begin());
       }},
      {"flash, the window's waits",
       [&] {
         Load(code);
         return FlashWrite(image_, IspReport{}, kWindowTiming).outcome == FlashOutcome::Written &&
                std::equal(code.begin(), code.end(), sim::Chip().flash.begin());
       }},
      {"read",
       [&] {
         std::copy(code.begin(), code.end(), sim::Chip().flash.begin());
         const FlashContents read = ReadFlash(IspReport{});
         return read.outcome == ReadOutcome::Read && read.bytes.size() == read.chip.part->flashBytes &&
                std::equal(read.bytes.begin(), read.bytes.end(), sim::Chip().flash.begin());
       }},
      {"eeprom write",
       [&] {
         const std::vector<int> image(data.begin(), data.end());
         return WriteEeprom(image, IspReport{}).outcome == EepromOutcome::Done &&
                std::equal(data.begin(), data.end(), sim::Chip().eeprom.begin());
       }},
      {"eeprom read",
       [&] {
         std::copy(data.begin(), data.end(), sim::Chip().eeprom.begin());
         const EepromResult read = ReadEeprom(IspReport{});
         return read.outcome == EepromOutcome::Done &&
                std::equal(data.begin(), data.end(), read.bytes.begin());
       }},
      {"lock write",
       [&] {
         return WriteLockBits(0xFC).outcome == LockOutcome::Written &&
                (sim::Chip().lockBits & 0x03) == 0;
       }},
      {"info",
       [&] {
         const ChipInfo info = ReadChipInfo();
         return info.answered && info.fuseLow == sim::Chip().fuseLow &&
                info.fuseHigh == sim::Chip().fuseHigh;
       }},
      {"fuse write",
       [&] {
         FuseValues values;
         values.high = 0xD1;  // EESAVE programmed: nothing the adapter depends on
         return WriteFuseValues(values, false, false).outcome == CustomFuseOutcome::Written &&
                sim::Chip().fuseHigh == 0xD1;
       }},
  };
  for (const Chip& c : chips) {
    for (const Job& job : jobs) {
      const std::string what =
          std::string(c.part->name) + " low " + ByteToHex(c.low) + ", " + job.name;
      StartChip(*c.part, c.low);
      EXPECT_TRUE(job.run()) << what;
      EXPECT_EQ(sim::Count().violations, 0u) << what << ": " << FirstViolation();
      EXPECT_EQ(ShortestSckLevelNs(), c.shortestNs) << what;
      EXPECT_EQ(sim::Count().unknownInstructions, 0u) << what;
    }
  }
}

// What a flash write let the window see.
struct Seen {
  std::vector<std::string> status;
  std::vector<int> maximum, position;
  int eventRuns = 0;
  std::function<void(int)> onEvents;

  IspReport Report() {
    IspReport r;
    r.status = [this](const std::string& s) { status.push_back(s); };
    r.progressMaximum = [this](int v) { maximum.push_back(v); };
    r.progressPosition = [this](int v) { position.push_back(v); };
    r.processEvents = [this] {
      ++eventRuns;
      if (onEvents) onEvents(eventRuns);
    };
    return r;
  }
};

TEST_F(ChipClock, aChipSlowerThanItsFusesSayIsWrittenAtTheFactoryHoldWithTheSameResult) {
  const std::vector<uint8_t> code = Pattern(5 * 64 + 3);
  Load(code);

  // At the factory clock, as the chip leaves the factory.
  StartChip(kAtmega8, 0xE1);
  Seen factory;
  const FlashResult atFactory = FlashWrite(image_, factory.Report(), kWindowTiming);
  ASSERT_EQ(atFactory.outcome, FlashOutcome::Written);
  ASSERT_EQ(sim::Count().violations, 0u) << FirstViolation();

  // The same chip, still on its 1 MHz since the job's reset, while its low
  // fuse reads as the internal 8 MHz by the time the job asks for it.
  StartChip(kAtmega8, 0xE1);
  PortRegisterBackend(
      "loses-step",
      [](platform::Status*) -> std::unique_ptr<platform::Port> {
        return std::make_unique<LosesStepPort>();
      },
      sim::VirtualClockOrNull().get());
  PortMapDevice(1, "loses-step");
  ASSERT_EQ(PortOpen("COM1:9600,N,8,1"), 1);
  sim::ResetCounters();
  sim::ClearEvents();
  Seen slow;
  slow.onEvents = [](int run) {
    if (run == 2) sim::Chip().fuseLow = 0xE4;  // after Programming Enable, before the fuse read
  };

  const FlashResult fellBack = FlashWrite(image_, slow.Report(), kWindowTiming);

  EXPECT_EQ(fellBack.outcome, FlashOutcome::Written);
  EXPECT_TRUE(std::equal(code.begin(), code.end(), sim::Chip().flash.begin()));
  EXPECT_EQ(fellBack.pages, atFactory.pages);
  EXPECT_EQ(fellBack.pagesSkipped, atFactory.pagesSkipped);
  EXPECT_EQ(fellBack.badAddress, atFactory.badAddress);
  EXPECT_EQ(fellBack.signature, atFactory.signature);
  EXPECT_EQ(slow.status, factory.status);
  EXPECT_EQ(slow.maximum, factory.maximum);
  EXPECT_EQ(slow.position, factory.position);
  EXPECT_EQ(slow.eventRuns, factory.eventRuns);
  // The one instruction sent at the faster pace is the Programming Enable
  // that found out; the erase and everything after it came at the factory hold.
  ASSERT_EQ(sim::Count().violations, 1u);
  std::vector<sim::Event> ignored;
  for (const sim::Event& e : sim::Events())
    if (e.kind == sim::Event::Instruction && e.ignored) ignored.push_back(e);
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_EQ(ignored[0].bytes, (std::array<uint8_t, 4>{0xAC, 0x53, 0x00, 0x00}));
  const auto erase = std::find_if(sim::Events().begin(), sim::Events().end(), [](const auto& e) {
    return e.kind == sim::Event::Instruction && e.bytes[0] == 0xAC && e.bytes[1] == 0x80;
  });
  ASSERT_NE(erase, sim::Events().end());
  EXPECT_LT(ignored[0].atNs, erase->atNs);
}

}  // namespace
}  // namespace korvane
