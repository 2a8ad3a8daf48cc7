// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/fuse_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "isp/messages.h"
#include "serial/serial.h"
#include "serial/com_port.h"
#include "sim/sim.h"
#include "tests/isp/spi_recorder.h"
#include "tests/support/sim_target.h"

namespace korvane {
namespace {

using Instruction = std::array<uint8_t, 4>;

// The two result fields as the Fuses page holds them, plus their history.
struct Fields {
  std::string edit4 = "?", edit5 = "?";
  std::vector<std::string> history;
  int eventRuns = 0;

  FuseReport Report() {
    FuseReport r;
    r.edit4 = [this](const std::string& s) { edit4 = s; history.push_back("4:" + s); };
    r.edit5 = [this](const std::string& s) { edit5 = s; history.push_back("5:" + s); };
    r.processEvents = [this] { ++eventRuns; };
    return r;
  }
};

class FuseWriter : public testing::SimTarget {};

const std::vector<Instruction> kSignatureReads = {
    {0x30, 0x00, 0x00, 0x00}, {0x30, 0x00, 0x01, 0x00}, {0x30, 0x00, 0x02, 0x00}};

// A wire-level stand-in: echoes byte 2 of every instruction during byte 3,
// answers Read Signature as `signature` and the fuse reads as given.
testing::SpiWire::MisoScript Answers(std::array<uint8_t, 3> signature, uint8_t readLow,
                                     uint8_t readHigh, bool echoFuseHigh = true) {
  return [=](size_t n, const std::vector<uint8_t>& before) -> uint8_t {
    if (n % 4 == 2) {
      const bool fuseHigh = before[n - 2] == 0xAC && before[n - 1] == 0xA8;
      return fuseHigh && !echoFuseHigh ? 0x00 : before[n - 1];
    }
    if (n % 4 != 3) return 0x00;
    const uint8_t op = before[n - 3];
    if (op == 0x30) return signature[before[n - 1] % 3];
    if (op == 0x50) return readLow;
    if (op == 0x58 && before[n - 2] == 0x08) return readHigh;
    return 0x00;
  };
}

TEST_F(FuseWriter, eachPresetLandsInTheChipAndShowsOkInItsOwnField) {
  struct Case {
    FusePreset preset;
    uint8_t low;
    std::vector<std::string> history;
  };
  const Case cases[] = {
      {FusePreset::ExternalCrystal, 0xBF, {"4: ", "4: ok ", "5: "}},
      {FusePreset::Internal8MHz, 0xA4, {"4: ", "5: ok ", "4: "}},
  };
  for (const Case& c : cases) {
    Start(sim::Options{});
    Fields fields;
    FuseState fuses;
    RunFusePreset(job, fuses, c.preset, fields.Report());

    EXPECT_EQ(fields.history, c.history);
    EXPECT_EQ(fuses.FuseError(), 0);
    EXPECT_EQ(sim::Chip().fuseHigh, 0xDF);
    EXPECT_EQ(sim::Chip().fuseLow, c.low);
    std::vector<Instruction> expected{{0xAC, 0x53, 0x00, 0x00}};
    expected.insert(expected.end(), kSignatureReads.begin(), kSignatureReads.end());
    expected.insert(expected.end(), {{0xAC, 0xA8, 0xDF, 0xDF},
                                     {0xAC, 0xA0, c.low, c.low},
                                     {0x50, 0x00, 0x00, 0x00},
                                     {0x58, 0x08, 0x00, 0x00}});
    EXPECT_EQ(Instructions(), expected);
    EXPECT_EQ(sim::Count().violations, 0u);
    EXPECT_EQ(fields.eventRuns, 2);
  }
}

TEST_F(FuseWriter, presetAfterAFailedOneBlanksTheOtherField) {
  sim::SetFault(sim::Fault::NoSupply);
  Fields fields;
  FuseState fuses;
  RunFusePreset(job, fuses, FusePreset::ExternalCrystal, fields.Report());
  EXPECT_EQ(fields.edit4, "Fehler");
  EXPECT_EQ(fuses.FuseError(), 1);

  sim::SetFault(sim::Fault::None);
  RunFusePreset(job, fuses, FusePreset::Internal8MHz, fields.Report());
  EXPECT_EQ(fuses.FuseError(), 0);
  EXPECT_EQ(fields.history.at(3), "4: ");  // blanked first
  EXPECT_EQ(fields.edit4, " ");
  EXPECT_EQ(fields.edit5, " ok ");
}

TEST_F(FuseWriter, leavesTheTargetRunningWithSckAndMosiHigh) {
  testing::SpiRecorder port;
  port.wire.miso = [](size_t n, const std::vector<uint8_t>& before) {
    return n % 4 == 2 ? before[n - 1] : uint8_t{0};  // the echo rule alone
  };
  FuseState fuses;
  RunFusePreset(port.job, fuses, FusePreset::Internal8MHz, FuseReport{});
  EXPECT_TRUE(port.wire.rts);
  EXPECT_TRUE(port.wire.sck);
  EXPECT_TRUE(port.wire.dtr);
}

TEST(FuseWriterWire, noAnswerSendsOnlyTheFirstThreeBytes) {
  testing::SpiRecorder port;  // MISO stays low
  Fields fields;
  FuseState fuses;
  RunFusePreset(port.job, fuses, FusePreset::ExternalCrystal, fields.Report());
  EXPECT_EQ(port.wire.mosiBytes, (std::vector<uint8_t>{0xAC, 0x53, 0x00}));
  EXPECT_EQ(fields.edit4, "Fehler");
  EXPECT_EQ(fields.edit5, " ");
}

TEST_F(FuseWriter, anotherChipGetsNoFuseWrite) {
  // The ATmega8's clock presets mean something else on any other chip.
  for (const auto& signature : testing::kForeignSignatures) {
    StartWithSignature(signature);
    Fields fields;
    FuseState fuses;
    RunFusePreset(job, fuses, FusePreset::Internal8MHz, fields.Report());

    EXPECT_EQ(fields.edit5, "Fehler");
    EXPECT_EQ(fuses.LastFuseWrite().failure, FuseFailure::WrongChip);
    EXPECT_EQ(fuses.LastFuseWrite().signature, signature);
    std::vector<Instruction> expected{{0xAC, 0x53, 0x00, 0x00}};
    expected.insert(expected.end(), kSignatureReads.begin(), kSignatureReads.end());
    EXPECT_EQ(Instructions(), expected);
    EXPECT_EQ(sim::Chip().fuseLow, 0xE1);
    EXPECT_EQ(sim::Chip().fuseHigh, 0xD9);
  }
  // A known part that is not the one asked for.
  Start(sim::Options{});
  job.expectedPart = &kAtmega328P;
  FuseState fuses;
  RunFusePreset(job, fuses, FusePreset::Internal8MHz, FuseReport{});
  EXPECT_EQ(fuses.LastFuseWrite().failure, FuseFailure::WrongChip);
  EXPECT_EQ(FuseFailureText(fuses.LastFuseWrite(), fuses.FuseHigh(), fuses.FuseLow()),
            "Signatur 1E 93 07: ein ATmega8, verlangt war ein ATmega328P; Fuses nicht geschrieben");
  EXPECT_EQ(sim::Chip().fuseLow, 0xE1);
}

// Elsewhere a preset is the part's own clock setting, and every other bit
// (brown-out, CKOUT, EESAVE, boot size) stays as the chip holds it.
TEST_F(FuseWriter, aPresetOnAnotherPartChangesOnlyItsClockBits) {
  struct Case {
    const char* what;
    const Part* part;
    FusePreset preset;
    uint8_t low, high;  // in the chip before
    uint8_t newLow;
  };
  const Case cases[] = {
      {"x8 factory, crystal", &kAtmega328P, FusePreset::ExternalCrystal, 0x62, 0xD9, 0xFF},
      {"x8 with CKOUT, crystal", &kAtmega328P, FusePreset::ExternalCrystal, 0x22, 0xD1, 0xBF},
      {"x8 factory, 8 MHz undivided", &kAtmega168, FusePreset::Internal8MHz, 0x62, 0xDF, 0xE2},
      {"x8 already set", &kAtmega88, FusePreset::Internal8MHz, 0xE2, 0xDF, 0xE2},
      {"ATmega16, brown-out kept", &kAtmega16, FusePreset::ExternalCrystal, 0x21, 0x89, 0x3F},
      {"ATmega32 factory, 8 MHz", &kAtmega32, FusePreset::Internal8MHz, 0xE1, 0x99, 0xE4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartPart(*c.part);
    sim::Chip().fuseLow = c.low;
    sim::Chip().fuseHigh = c.high;
    const uint8_t extended = sim::Chip().fuseExtended;
    Fields fields;
    FuseState fuses;

    RunFusePreset(job, fuses, c.preset, fields.Report());

    EXPECT_EQ(fuses.FuseError(), 0)
        << FuseFailureText(fuses.LastFuseWrite(), fuses.FuseHigh(), fuses.FuseLow());
    EXPECT_EQ(c.preset == FusePreset::ExternalCrystal ? fields.edit4 : fields.edit5, " ok ");
    EXPECT_EQ(sim::Chip().fuseLow, c.newLow);
    EXPECT_EQ(sim::Chip().fuseHigh, c.high);
    EXPECT_EQ(sim::Chip().fuseExtended, extended);
    EXPECT_EQ(fuses.FuseLow(), c.newLow);
    EXPECT_EQ(fuses.FuseHigh(), c.high);
    // Read both, write the low byte where it changes, read both back.
    std::vector<Instruction> writes;
    for (const Instruction& i : Instructions())
      if (i[0] == 0xAC && i[1] != 0x53) writes.push_back(i);
    if (c.newLow == c.low) {
      EXPECT_TRUE(writes.empty());
    } else {
      EXPECT_EQ(writes, (std::vector<Instruction>{{0xAC, 0xA0, 0x00, c.newLow}}));
    }
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
  }
}

// Two boards at once, each job with a fuse state of its own: one preset
// lands, the other is refused by the lock bits, and neither state shows the
// other's bytes or outcome. The ATmega8 takes whole bytes, another part its
// clock bits on what it holds.
TEST_F(FuseWriter, twoBoardsKeepTheirOwnResults) {
  struct Side {
    FusePreset preset;
    uint8_t lockBits;
    int error;
    FuseFailure failure;
    int fuseLow, fuseHigh;  // what the state says was written
    uint8_t chipLow;        // in the chip afterwards
  };
  struct Case {
    const Part* part;
    Side sides[2];
  };
  const Case cases[] = {
      {&kAtmega8,
       {{FusePreset::ExternalCrystal, 0xFF, 0, FuseFailure::None, 0xBF, 0xDF, 0xBF},
        {FusePreset::Internal8MHz, 0xFE, 1, FuseFailure::NotTaken, 0xA4, 0xDF, 0xE1}}},
      {&kAtmega328P,
       {{FusePreset::ExternalCrystal, 0xFF, 0, FuseFailure::None, 0xFF, 0xD9, 0xFF},
        {FusePreset::Internal8MHz, 0xFE, 1, FuseFailure::NotTaken, 0xE2, 0xD9, 0x62}}},
  };
  const std::string names[2] = {"a", "b"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part->name);
    StartPart(*c.part);
    for (int i = 0; i < 2; ++i) sim::Chip("sim:" + names[i]).lockBits = c.sides[i].lockBits;

    FuseState states[2];
    std::string reasons[2];
    Fields fields[2];
    std::thread jobs[2];
    for (int i = 0; i < 2; ++i) {
      jobs[i] = std::thread([&, i] {
        ComPort port;
        const int opened = port.PortOpenNamed("sim:" + names[i], "9600,N,8,1");
        reasons[i] = port.PortOpenErrorText();
        if (opened != 1) return;
        IspJob job = JobOn(port);
        job.LineRts(true);
        job.ClockStart();
        RunFusePreset(job, states[i], c.sides[i].preset, fields[i].Report());
      });
    }
    for (std::thread& job : jobs) job.join();

    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(names[i]);
      const Side& side = c.sides[i];
      const FuseState& state = states[i];
      ASSERT_EQ(reasons[i], "");
      EXPECT_EQ(state.FuseError(), side.error);
      EXPECT_EQ(state.LatestPreset(), side.preset);
      EXPECT_EQ(state.LastFuseWrite().failure, side.failure);
      EXPECT_EQ(state.LastFuseWrite().chip.part, c.part);
      EXPECT_EQ(state.FuseLow(), side.fuseLow);
      EXPECT_EQ(state.FuseHigh(), side.fuseHigh);
      EXPECT_EQ(state.LastFuseWrite().readLow, side.chipLow);
      const std::string& field =
          side.preset == FusePreset::ExternalCrystal ? fields[i].edit4 : fields[i].edit5;
      EXPECT_EQ(field, side.error ? "Fehler" : " ok ");
      EXPECT_EQ(sim::Chip("sim:" + names[i]).fuseLow, side.chipLow);
      EXPECT_TRUE(sim::Violations("sim:" + names[i]).empty()) << sim::Violations("sim:" + names[i])[0];
    }
    // The process's own chip took no part.
    EXPECT_EQ(sim::Count().instructions, 0u);
    EXPECT_EQ(sim::Chip().fuseLow, c.part->low.factory);
  }
}

class CustomFuses : public testing::SimTarget {
 protected:
  static std::vector<Instruction> FuseWrites() {
    std::vector<Instruction> out;
    for (const Instruction& i : Instructions())
      if (i[0] == 0xAC && (i[1] == 0xA0 || i[1] == 0xA8 || i[1] == 0xA4)) out.push_back(i);
    return out;
  }
};

TEST_F(CustomFuses, writesTheBytesThatChangeAndReadsAllBack) {
  struct Case {
    const char* what;
    const Part* part;
    FuseValues values;
    bool force;
    CustomFuseOutcome outcome;
    std::vector<Instruction> writes;
    uint8_t low, high, extended;  // in the chip afterwards
  };
  const Case cases[] = {
      {"ATmega8, low only",
       &kAtmega8,
       {0xE4, std::nullopt, std::nullopt},
       false,
       CustomFuseOutcome::Written,
       {{0xAC, 0xA0, 0x00, 0xE4}},
       0xE4,
       0xD9,
       0xFF},
      {"ATmega8, high the same",
       &kAtmega8,
       {0xE3, 0xD9, std::nullopt},
       false,
       CustomFuseOutcome::Written,
       {{0xAC, 0xA0, 0x00, 0xE3}},
       0xE3,
       0xD9,
       0xFF},
      {"ATmega8, EESAVE",
       &kAtmega8,
       {std::nullopt, 0xD1, std::nullopt},
       false,
       CustomFuseOutcome::Written,
       {{0xAC, 0xA8, 0x00, 0xD1}},
       0xE1,
       0xD1,
       0xFF},
      {"ATmega8, external clock refused",
       &kAtmega8,
       {0xE0, std::nullopt, std::nullopt},
       false,
       CustomFuseOutcome::Hazard,
       {},
       0xE1,
       0xD9,
       0xFF},
      {"ATmega8, external clock forced",
       &kAtmega8,
       {0xE0, std::nullopt, std::nullopt},
       true,
       CustomFuseOutcome::Written,
       {{0xAC, 0xA0, 0x00, 0xE0}},
       0xE0,
       0xD9,
       0xFF},
      {"ATmega8 has no extended byte",
       &kAtmega8,
       {std::nullopt, std::nullopt, 0xFF},
       false,
       CustomFuseOutcome::NoSuchByte,
       {},
       0xE1,
       0xD9,
       0xFF},
      // The bits it lacks are 1 whatever the value says.
      {"ATmega328P, BODLEVEL 2.7 V",
       &kAtmega328P,
       {0xE2, std::nullopt, 0x05},
       false,
       CustomFuseOutcome::Written,
       {{0xAC, 0xA0, 0x00, 0xE2}, {0xAC, 0xA4, 0x00, 0xFD}},
       0xE2,
       0xD9,
       0xFD},
      {"ATmega168, all three",
       &kAtmega168,
       {0xE2, 0xD7, 0xF8},
       false,
       CustomFuseOutcome::Written,
       {{0xAC, 0xA0, 0x00, 0xE2}, {0xAC, 0xA8, 0x00, 0xD7}, {0xAC, 0xA4, 0x00, 0xF8}},
       0xE2,
       0xD7,
       0xF8},
      {"ATmega16, DWEN is no bit there",
       &kAtmega16,
       {std::nullopt, 0x89, std::nullopt},
       false,
       CustomFuseOutcome::Written,
       {{0xAC, 0xA8, 0x00, 0x89}},
       0xE1,
       0x89,
       0xFF},
      {"ATmega48, RSTDISBL refused",
       &kAtmega48,
       {std::nullopt, 0x5F, std::nullopt},
       false,
       CustomFuseOutcome::Hazard,
       {},
       0x62,
       0xDF,
       0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartPart(*c.part);

    const CustomFuseResult result = WriteFuseValues(job, c.values, c.force, false);

    EXPECT_EQ(result.outcome, c.outcome) << CustomFuseFailureText(result);
    EXPECT_EQ(FuseWrites(), c.writes);
    EXPECT_EQ(sim::Chip().fuseLow, c.low);
    EXPECT_EQ(sim::Chip().fuseHigh, c.high);
    if (c.part->extended.present) {
      EXPECT_EQ(sim::Chip().fuseExtended, c.extended);
    }
    // Refused for the part alone, before anything is read.
    if (c.outcome != CustomFuseOutcome::NoSuchByte) {
      EXPECT_EQ(result.oldLow, c.part->low.factory);
      EXPECT_EQ(result.oldHigh, c.part->high.factory);
    }
    if (c.outcome == CustomFuseOutcome::Written) {
      EXPECT_EQ(result.readLow, c.low);
      EXPECT_EQ(result.readHigh, c.high);
      EXPECT_EQ(result.newLow, c.low);
      EXPECT_EQ(CustomFuseFailureText(result), "");
    } else {
      EXPECT_NE(CustomFuseFailureText(result), "");
    }
    EXPECT_EQ(result.hazards.empty(), c.outcome != CustomFuseOutcome::Hazard && !c.force);
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
  }
}

TEST_F(CustomFuses, aDryRunShowsTheNewBytesAndWritesNothing) {
  for (const bool force : {false, true}) {
    Start(sim::Options{});
    const CustomFuseResult result = WriteFuseValues(job, {0xEF, 0xC9, std::nullopt}, force, true);
    EXPECT_EQ(result.outcome, force ? CustomFuseOutcome::Checked : CustomFuseOutcome::Hazard);
    EXPECT_EQ(result.newLow, 0xEF);
    EXPECT_EQ(result.newHigh, 0xC9);
    EXPECT_EQ(result.hazards.size(), 1u);  // a crystal; CKOPT and BOOTSZ are no danger
    EXPECT_TRUE(FuseWrites().empty());
  }
  Start(sim::Options{});
  EXPECT_EQ(WriteFuseValues(job, {0xE4, std::nullopt, std::nullopt}, false, true).outcome,
            CustomFuseOutcome::Checked);
  EXPECT_TRUE(FuseWrites().empty());
}

// A chip that answers on a crystal has one: changing another byte is no
// hazard, changing the clock again (to an external clock) is.
TEST_F(CustomFuses, onlyAHazardTheWriteBringsIsRefused) {
  struct Case {
    const char* what;
    FuseValues values;
    CustomFuseOutcome outcome;
  };
  const Case cases[] = {
      {"high only", {std::nullopt, 0xD1, std::nullopt}, CustomFuseOutcome::Written},
      {"the same crystal again", {0xBF, std::nullopt, std::nullopt}, CustomFuseOutcome::Written},
      {"another crystal setting", {0xAF, std::nullopt, std::nullopt}, CustomFuseOutcome::Written},
      {"external clock", {0xA0, std::nullopt, std::nullopt}, CustomFuseOutcome::Hazard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(sim::Options{});
    sim::Chip().fuseLow = 0xBF;  // the crystal preset
    const CustomFuseResult result = WriteFuseValues(job, c.values, false, false);
    EXPECT_EQ(result.outcome, c.outcome) << ::testing::PrintToString(result.hazards);
    EXPECT_EQ(result.hazards.empty(), c.outcome != CustomFuseOutcome::Hazard);
  }
}

TEST_F(CustomFuses, lockedFusesAreNotTakenAndTheLockBitsSayWhy) {
  sim::Chip().lockBits = 0xFE;
  const CustomFuseResult result =
      WriteFuseValues(job, {0xE4, std::nullopt, std::nullopt}, false, false);
  EXPECT_EQ(result.outcome, CustomFuseOutcome::NotTaken);
  EXPECT_EQ(result.lockBits & 0x3F, 0x3E);
  EXPECT_EQ(sim::Chip().fuseLow, 0xE1);
  EXPECT_EQ(CustomFuseFailureText(result),
            "Fuses nicht übernommen: gelesen low E1, high D9, erwartet low E4, high D9" +
                LockedFusesText(result.lockBits));
}

TEST_F(CustomFuses, anotherChipOrNoneIsNotWritten) {
  for (const auto& signature : testing::kForeignSignatures) {
    StartWithSignature(signature);
    const CustomFuseResult result =
        WriteFuseValues(job, {0xE4, std::nullopt, std::nullopt}, true, false);
    EXPECT_EQ(result.outcome, CustomFuseOutcome::WrongChip);
    EXPECT_TRUE(FuseWrites().empty());
  }
  Start(sim::Options{});
  sim::SetFault(sim::Fault::NoSupply);
  const CustomFuseResult none =
      WriteFuseValues(job, {0xE4, std::nullopt, std::nullopt}, true, false);
  EXPECT_EQ(none.outcome, CustomFuseOutcome::NoAnswer);
  EXPECT_EQ(CustomFuseFailureText(none), NoAnswerText());
}

// The read-back is what tells a fuse byte that landed from one that did not:
// the chip takes every instruction either way.
TEST_F(CustomFuses, aByteThatReadsBackOtherwiseIsNotTaken) {
  struct Case {
    const char* what;
    const Part* part;
    sim::Fault fault;
    FuseValues values;
    bool force;
    CustomFuseOutcome outcome;
    uint8_t readLow, readHigh;
    const char* text;
  };
  const Case cases[] = {
      // SPIEN cannot be changed over the serial interface.
      {"SPIEN unprogrammed, forced",
       &kAtmega8,
       sim::Fault::None,
       {std::nullopt, 0xF9, std::nullopt},
       true,
       CustomFuseOutcome::NotTaken,
       0xE1,
       0xD9,
       "Fuses nicht übernommen: gelesen low E1, high D9, erwartet low E1, high F9"},
      {"high lands with a bit flipped",
       &kAtmega8,
       sim::Fault::FlippedFuseBit,
       {std::nullopt, 0xD1, std::nullopt},
       false,
       CustomFuseOutcome::NotTaken,
       0xE1,
       0xD9,
       "Fuses nicht übernommen: gelesen low E1, high D9, erwartet low E1, high D1"},
      {"low lands, high does not",
       &kAtmega328P,
       sim::Fault::FlippedFuseBit,
       {0xE2, 0xD7, std::nullopt},
       false,
       CustomFuseOutcome::NotTaken,
       0xE2,
       0xDF,
       "Fuses nicht übernommen: gelesen low E2, high DF, extended FF, erwartet low E2, high D7, "
       "extended FF"},
      {"the low byte alone is not hit",
       &kAtmega8,
       sim::Fault::FlippedFuseBit,
       {0xE4, std::nullopt, std::nullopt},
       false,
       CustomFuseOutcome::Written,
       0xE4,
       0xD9,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Options options;
    options.part = c.part;
    options.signature = c.part->signature;
    options.fault = c.fault;
    Start(options);

    const CustomFuseResult result = WriteFuseValues(job, c.values, c.force, false);

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.readLow, c.readLow);
    EXPECT_EQ(result.readHigh, c.readHigh);
    EXPECT_EQ(CustomFuseFailureText(result), c.text);
    EXPECT_EQ(sim::Chip().fuseLow, c.readLow);
    EXPECT_EQ(sim::Chip().fuseHigh, c.readHigh);
    EXPECT_FALSE(FuseWrites().empty()) << "written, then found wanting";
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
  }
}

// Either way a preset goes, the fuses it wrote are read back before "ok".
TEST_F(FuseWriter, aPresetThatDoesNotLandShowsFehler) {
  struct Case {
    const char* what;
    const Part* part;
    sim::Fault fault;
    uint8_t lockBits;
    const char* text;   // how it begins
    uint8_t low, high;  // in the chip afterwards
  };
  const Case cases[] = {
      {"ATmega8, the high byte lands otherwise", &kAtmega8, sim::Fault::FlippedFuseBit, 0xFF,
       "Fuses nicht übernommen: gelesen high D7, low A4, erwartet high DF, low A4", 0xA4, 0xD7},
      // LB1 programmed: the chip takes the write and keeps its byte.
      {"ATmega328P, clock bits locked", &kAtmega328P, sim::Fault::None, 0xFE,
       "Fuses nicht übernommen: gelesen high D9, low 62, erwartet high D9, low E2", 0x62, 0xD9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Options options;
    options.part = c.part;
    options.signature = c.part->signature;
    options.fault = c.fault;
    Start(options);
    sim::Chip().lockBits = c.lockBits;
    Fields fields;
    FuseState fuses;

    RunFusePreset(job, fuses, FusePreset::Internal8MHz, fields.Report());

    EXPECT_EQ(fuses.FuseError(), 1);
    EXPECT_EQ(fields.edit5, "Fehler");
    EXPECT_EQ(fuses.LastFuseWrite().failure, FuseFailure::NotTaken);
    const std::string text =
        FuseFailureText(fuses.LastFuseWrite(), fuses.FuseHigh(), fuses.FuseLow());
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    EXPECT_EQ(sim::Chip().fuseLow, c.low);
    EXPECT_EQ(sim::Chip().fuseHigh, c.high);
    EXPECT_EQ(sim::Count().violations, 0u) << sim::Violations().front();
  }
}

// Each way a fuse value can cut this adapter off, by the bit that does it.
TEST(FuseHazards, nameTheBitAndWhatItWouldDo) {
  struct Case {
    const char* what;
    const Part* part;
    uint8_t low, high, extended;
    std::vector<std::string> starts;  // how each hazard begins, in order
  };
  const Case cases[] = {
      {"ATmega8 factory", &kAtmega8, 0xE1, 0xD9, 0xFF, {}},
      {"ATmega8 crystal preset, as the preset command writes it",
       &kAtmega8,
       0xBF,
       0xDF,
       0xFF,
       {"CKSEL3..0 = 1111 wählt einen Quarz"}},
      {"ATmega8 internal 8 MHz", &kAtmega8, 0xA4, 0xDF, 0xFF, {}},
      {"SPIEN unprogrammed", &kAtmega8, 0xE1, 0xF9, 0xFF, {"SPIEN = 1 (unprogrammiert)"}},
      {"RSTDISBL programmed", &kAtmega8, 0xE1, 0x59, 0xFF, {"RSTDISBL = 0 (programmiert)"}},
      {"DWEN programmed, up to 16K", &kAtmega88, 0x62, 0x9F, 0xF9, {"DWEN = 0 (programmiert)"}},
      {"DWEN programmed, 32K", &kAtmega328P, 0x62, 0x99, 0xFF, {"DWEN = 0 (programmiert)"}},
      {"ATmega16 bit 6 of high is JTAGEN", &kAtmega16, 0xE1, 0x99, 0xFF, {}},
      {"ATmega16 SPIEN", &kAtmega16, 0xE1, 0xB9, 0xFF, {"SPIEN = 1 (unprogrammiert)"}},
      {"all three and a clock",
       &kAtmega8,
       0xE0,
       0x79,
       0xFF,
       {"RSTDISBL = 0", "SPIEN = 1", "CKSEL3..0 = 0000 wählt einen externen Takt an XTAL1"}},
      {"external clock",
       &kAtmega328P,
       0x60,
       0xD9,
       0xFF,
       {"CKSEL3..0 = 0000 wählt einen externen Takt an XTAL1"}},
      {"external RC",
       &kAtmega8,
       0xE5,
       0xD9,
       0xFF,
       {"CKSEL3..0 = 0101 wählt einen externen RC-Oszillator"}},
      {"low-frequency crystal",
       &kAtmega32,
       0xE9,
       0x99,
       0xFF,
       {"CKSEL3..0 = 1001 wählt einen Uhrenquarz"}},
      {"x8 low-frequency crystal",
       &kAtmega168,
       0x64,
       0xDF,
       0xF9,
       {"CKSEL3..0 = 0100 wählt einen Uhrenquarz"}},
      {"full-swing crystal",
       &kAtmega328P,
       0xF7,
       0xD9,
       0xFF,
       {"CKSEL3..0 = 0111 wählt einen Quarz"}},
      {"reserved", &kAtmega328P, 0x61, 0xD9, 0xFF, {"CKSEL3..0 = 0001 ist ein reservierter Wert"}},
      {"128 kHz",
       &kAtmega328P,
       0xE3,
       0xD9,
       0xFF,
       {"CKSEL3..0 = 0011 wählt den internen Takt mit 128 kHz"}},
      {"128 kHz divided by 8",
       &kAtmega48,
       0x63,
       0xDF,
       0xFF,
       {"CKSEL3..0 = 0011 mit CKDIV8 = 0 wählt den internen Takt mit 16 kHz"}},
      // The factory setting: 8 MHz divided by 8 is the slowest clock that still answers.
      {"x8 factory, 1 MHz", &kAtmega328P, 0x62, 0xD9, 0xFF, {}},
      {"ATmega8 internal 1 MHz", &kAtmega8, 0xE1, 0xD9, 0xFF, {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> hazards = FuseHazards(*c.part, c.low, c.high, c.extended);
    ASSERT_EQ(hazards.size(), c.starts.size())
        << c.what << ": " << ::testing::PrintToString(hazards);
    for (size_t i = 0; i < hazards.size(); ++i)
      EXPECT_EQ(hazards[i].rfind(c.starts[i], 0), 0u) << c.what << ": " << hazards[i];
  }
}

TEST(FuseBitsText, listsTheBitsThePartHasFromBit7) {
  EXPECT_EQ(FuseBitsText(kAtmega8.low.bits, 0xE1),
            "E1 = BODLEVEL 1, BODEN 1, SUT1 1, SUT0 0, CKSEL3 0, CKSEL2 0, CKSEL1 0, CKSEL0 1");
  EXPECT_EQ(FuseBitsText(kAtmega328P.extended.bits, 0xFD),
            "FD = BODLEVEL2 1, BODLEVEL1 0, BODLEVEL0 1");
  EXPECT_EQ(FuseBitsText(kAtmega48.lock.bits, 0xFC), "FC = LB2 0, LB1 0");
  EXPECT_EQ(FuseBitsText(kAtmega48.extended.bits, 0xFE), "FE = SELFPRGEN 0");
}

TEST(FuseWriterWire, anyFuseThatDoesNotReadBackIsAFailure) {
  const std::array<uint8_t, 3> atmega8{0x1E, 0x93, 0x07};
  struct Case {
    uint8_t readLow, readHigh;
    bool echoFuseHigh;
    int error;
  };
  for (const Case c :
       {Case{0xA4, 0xDF, true, 0}, Case{0xE1, 0xDF, true, 1}, Case{0xA4, 0xD9, true, 1},
        Case{0xE1, 0xD9, true, 1}, Case{0xA4, 0xDF, false, 1}}) {
    testing::SpiRecorder port;
    port.wire.miso = Answers(atmega8, c.readLow, c.readHigh, c.echoFuseHigh);
    Fields fields;
    FuseState fuses;
    RunFusePreset(port.job, fuses, FusePreset::Internal8MHz, fields.Report());
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.readLow, c.readHigh, c.echoFuseHigh}));
    EXPECT_EQ(fuses.FuseError(), c.error);
    EXPECT_EQ(fields.edit5, c.error ? "Fehler" : " ok ");
    EXPECT_EQ(fuses.LastFuseWrite().failure, c.error ? FuseFailure::NotTaken : FuseFailure::None);
    EXPECT_EQ(fuses.LastFuseWrite().readLow, c.readLow);
    EXPECT_EQ(fuses.LastFuseWrite().readHigh, c.readHigh);
    // The whole sequence is sent either way, the low byte and the read-back
    // included: Programming Enable, the signature, both writes, both reads.
    ASSERT_EQ(port.wire.mosiBytes.size(), 32u);
    EXPECT_EQ(
        (std::vector<uint8_t>(port.wire.mosiBytes.begin() + 20, port.wire.mosiBytes.begin() + 24)),
        (std::vector<uint8_t>{0xAC, 0xA0, 0xA4, 0xA4}));
    EXPECT_EQ(port.wire.mosiBytes[28], 0x58);
  }
}

}  // namespace
}  // namespace korvane
