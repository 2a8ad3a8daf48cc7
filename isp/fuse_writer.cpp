// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/fuse_writer.h"

#include <algorithm>
#include <utility>

#include "i18n/language.h"
#include "image/hex.h"
#include "isp/chip_reader.h"
#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/ready_wait.h"
#include "isp/spi.h"
#include "serial/serial.h"

namespace korvane {
namespace {

int fuseHigh = 0;
int fuseLow = 0;
int fuseError = 0;
FusePreset latestPreset = FusePreset::ExternalCrystal;
FuseWriteResult lastWrite;

// Each SCK level is held kSckHoldMs; a clock must fit more than two cycles
// into it, and the slowest factory clock (1 MHz) leaves room to spare.
constexpr uint32_t kSlowestClockHz = 1'000'000;
static_assert(2.0 / kSlowestClockHz * 1000.0 < kSckHoldMs);

void Show(const std::function<void(const std::string&)>& field, const char* text) {
  if (field) field(Tr(text));
}

void LetEventsRun(const FuseReport& report) {
  if (report.processEvents) report.processEvents();
}

uint8_t Read(IspJob& job, uint8_t b1, uint8_t b2) {
  return static_cast<uint8_t>(SpiReadInstruction(job, b1, b2, 0x00));
}

bool SameBits(const FuseByte& fuse, uint8_t a, uint8_t b) {
  return ((a ^ b) & BitsPresent(fuse.bits)) == 0;
}

// The ATmega8's presets are whole bytes, sent as they always were.
FuseFailure WriteAtmega8(IspJob& job, uint8_t high, uint8_t low) {
  SpiSend(job, kWriteFuseHigh1);
  SpiSend(job, kWriteFuseHigh2);
  SpiExchange(job, high);
  const bool echoed = job.lastSpiByte == kWriteFuseHighEcho;
  SpiSend(job, high);
  job.ClockDelay(30);

  SpiSendInstruction(job, kWriteFuseLow1, kWriteFuseLow2, low, low);
  job.ClockDelay(10);

  // The echo only says the instruction arrived; the read-back says it took.
  lastWrite.readLow = Read(job, kReadFuseLow1, kReadFuseLow2);
  lastWrite.readHigh = Read(job, kReadFuseHigh1, kReadFuseHigh2);
  const bool took = lastWrite.readLow == low && lastWrite.readHigh == high;
  return echoed && took ? FuseFailure::None : FuseFailure::NotTaken;
}

// Elsewhere a preset sets only the clock bits of what the chip holds.
FuseFailure WritePresetClockBits(IspJob& job, const Part& part) {
  const FusePair read{Read(job, kReadFuseLow1, kReadFuseLow2),
                      Read(job, kReadFuseHigh1, kReadFuseHigh2)};
  ClockFromLowFuse(job, part, read.low);
  const ClockPreset& preset =
      latestPreset == FusePreset::ExternalCrystal ? part.externalCrystal : part.internal8MHz;
  const FusePair wanted = ApplyClockPreset(preset, read);
  fuseLow = wanted.low;
  fuseHigh = wanted.high;
  ReadyWait ready(job, part);
  const double fixedMs = FixedWaitMs(part.waits.fuseUs);
  bool settled = true;
  if (wanted.low != read.low) {
    SpiSendInstruction(job, kWriteFuseLow1, kWriteFuseLow2, 0x00, wanted.low);
    settled = ready.After(part.waits.fuseUs, fixedMs);
  }
  if (settled && wanted.high != read.high) {
    SpiSendInstruction(job, kWriteFuseHigh1, kWriteFuseHigh2, 0x00, wanted.high);
    settled = ready.After(part.waits.fuseUs, fixedMs);
  }
  // A chip still busy would ignore the read-back as well.
  if (!settled) return FuseFailure::Busy;
  lastWrite.readLow = Read(job, kReadFuseLow1, kReadFuseLow2);
  lastWrite.readHigh = Read(job, kReadFuseHigh1, kReadFuseHigh2);
  const bool took = lastWrite.readLow == wanted.low && lastWrite.readHigh == wanted.high;
  return took ? FuseFailure::None : FuseFailure::NotTaken;
}

// The sequence once the chip has echoed Programming Enable.
FuseFailure WriteInStep(IspJob& job, uint8_t high, uint8_t low) {
  SpiSend(job, 0x00);
  job.ClockDelay(10);
  // A preset means another clock on another chip, and nothing on one unknown.
  lastWrite.chip = IdentifyChip(job);
  lastWrite.signature = lastWrite.chip.signature;
  if (lastWrite.chip.check != PartCheck::Known) return FuseFailure::WrongChip;
  if (lastWrite.chip.part == &kAtmega8) return WriteAtmega8(job, high, low);
  return WritePresetClockBits(job, *lastWrite.chip.part);
}

struct FuseSlot {
  const FuseByte* fuse;
  uint8_t write1, write2;  // its Write Fuse instruction
  uint8_t read1, read2;
  uint8_t CustomFuseResult::*old;
  uint8_t CustomFuseResult::*wanted;
  uint8_t CustomFuseResult::*read;
  const std::optional<uint8_t> FuseValues::*given;
};

// In the order they are written.
std::array<FuseSlot, 3> Slots(const Part& part) {
  return {{
      {&part.low, kWriteFuseLow1, kWriteFuseLow2, kReadFuseLow1, kReadFuseLow2,
       &CustomFuseResult::oldLow, &CustomFuseResult::newLow, &CustomFuseResult::readLow,
       &FuseValues::low},
      {&part.high, kWriteFuseHigh1, kWriteFuseHigh2, kReadFuseHigh1, kReadFuseHigh2,
       &CustomFuseResult::oldHigh, &CustomFuseResult::newHigh, &CustomFuseResult::readHigh,
       &FuseValues::high},
      {&part.extended, kWriteFuseExtended1, kWriteFuseExtended2, kReadFuseExtended1,
       kReadFuseExtended2, &CustomFuseResult::oldExtended, &CustomFuseResult::newExtended,
       &CustomFuseResult::readExtended, &FuseValues::extended},
  }};
}

CustomFuseOutcome WriteValuesInStep(IspJob& job, const FuseValues& values, bool force, bool dryRun,
                                    CustomFuseResult* result) {
  result->chip = IdentifyChip(job);
  if (result->chip.check != PartCheck::Known) return CustomFuseOutcome::WrongChip;
  const Part& part = *result->chip.part;
  if (values.extended && !part.extended.present) return CustomFuseOutcome::NoSuchByte;

  const auto slots = Slots(part);
  for (const FuseSlot& slot : slots) {
    if (!slot.fuse->present) continue;
    result->*slot.old = Read(job, slot.read1, slot.read2);
    // Bits the byte lacks become what they read as, so the value says what
    // the chip will hold.
    const auto given = values.*slot.given;
    result->*slot.wanted =
        given ? static_cast<uint8_t>(*given | ~BitsPresent(slot.fuse->bits)) : result->*slot.old;
    result->*slot.read = result->*slot.old;
  }
  // The clock the chip runs on until its next reset, whatever is written now.
  ClockFromLowFuse(job, part, result->oldLow);
  result->lockBits = Read(job, kReadLock1, kReadLock2);

  // Only what this write would bring counts: a chip that answers with a
  // crystal selected evidently has one.
  const std::vector<std::string> already =
      FuseHazards(part, result->oldLow, result->oldHigh, result->oldExtended);
  for (std::string& hazard :
       FuseHazards(part, result->newLow, result->newHigh, result->newExtended)) {
    if (std::find(already.begin(), already.end(), hazard) == already.end())
      result->hazards.push_back(std::move(hazard));
  }
  if (!result->hazards.empty() && !force) return CustomFuseOutcome::Hazard;
  if (dryRun) return CustomFuseOutcome::Checked;
  // The chip would take the instructions and keep its bytes.
  if (LockForbidsFuseWrites(result->lockBits)) return CustomFuseOutcome::NotTaken;

  ReadyWait ready(job, part);
  for (const FuseSlot& slot : slots) {
    if (!slot.fuse->present || SameBits(*slot.fuse, result->*slot.old, result->*slot.wanted))
      continue;
    SpiSendInstruction(job, slot.write1, slot.write2, 0x00, result->*slot.wanted);
    if (!ready.After(part.waits.fuseUs, FixedWaitMs(part.waits.fuseUs)))
      return CustomFuseOutcome::Busy;
  }
  bool took = true;
  for (const FuseSlot& slot : slots) {
    if (!slot.fuse->present) continue;
    result->*slot.read = Read(job, slot.read1, slot.read2);
    took = took && SameBits(*slot.fuse, result->*slot.read, result->*slot.wanted);
  }
  return took ? CustomFuseOutcome::Written : CustomFuseOutcome::NotTaken;
}

std::string Bits(uint8_t value, int count) {
  std::string text;
  for (int bit = count - 1; bit >= 0; --bit) text += ((value >> bit) & 1) ? '1' : '0';
  return text;
}

// "CKSEL3..0 = 0010", from the part's own bit names.
std::string CkselText(const Part& part, uint8_t low) {
  const std::string_view top = part.low.bits[4];
  const std::string_view bottom = part.low.bits[7];
  return std::string(top) + ".." + std::string(bottom.substr(bottom.size() - 1)) + " = " +
         Bits(low, 4);
}

std::string HzText(uint32_t hz) {
  if (hz >= 1'000'000 && hz % 1'000'000 == 0) return std::to_string(hz / 1'000'000) + " MHz";
  if (hz >= 1000 && hz % 1000 == 0) return std::to_string(hz / 1000) + " kHz";
  return std::to_string(hz) + " Hz";
}

std::string_view BitName(const BitNames& bits, uint8_t mask) {
  for (int i = 0; i < 8; ++i)
    if ((0x80 >> i) == mask) return bits[i];
  return "";
}

// What the selected clock would need; empty when it needs nothing.
std::string ClockHazard(const Part& part, uint8_t low) {
  const ClockSource source = SelectedClock(part, low);
  const std::string cksel = CkselText(part, low);
  switch (source.kind) {
    case ClockSource::Internal:
      if (source.hz >= kSlowestClockHz) return "";
      if (part.ckdiv8Mask != 0 && (low & part.ckdiv8Mask) == 0)
        return Format(Tr("%1 mit %2 = 0 wählt den internen Takt mit %3: zu langsam für den SCK "
                         "dieses Adapters, der mindestens %4 braucht"),
                      cksel, BitName(part.low.bits, part.ckdiv8Mask), HzText(source.hz),
                      HzText(kSlowestClockHz));
      return Format(Tr("%1 wählt den internen Takt mit %2: zu langsam für den SCK dieses "
                       "Adapters, der mindestens %3 braucht"),
                    cksel, HzText(source.hz), HzText(kSlowestClockHz));
    case ClockSource::ExternalClock:
      return Format(Tr("%1 wählt einen externen Takt an XTAL1: ohne ihn auf der Platine steht der "
                       "Chip und antwortet nicht mehr"),
                    cksel);
    case ClockSource::ExternalRc:
      return Format(Tr("%1 wählt einen externen RC-Oszillator an XTAL1: ohne ihn auf der Platine "
                       "steht der Chip und antwortet nicht mehr"),
                    cksel);
    case ClockSource::Crystal:
      return Format(Tr("%1 wählt einen Quarz oder Resonator an XTAL1/XTAL2: ohne ihn auf der "
                       "Platine steht der Chip und antwortet nicht mehr (einen Quarz wählt "
                       "korvane-cli fuses crystal)"),
                    cksel);
    case ClockSource::LowFrequencyCrystal:
      return Format(Tr("%1 wählt einen Uhrenquarz an XTAL1/XTAL2: ohne ihn auf der Platine steht "
                       "der Chip und antwortet nicht mehr, und mit ihm ist er für den SCK dieses "
                       "Adapters zu langsam"),
                    cksel);
    case ClockSource::Reserved:
      return Format(Tr("%1 ist ein reservierter Wert: welchen Takt der Chip dann nimmt, ist nicht "
                       "festgelegt, womöglich keinen"),
                    cksel);
  }
  return "";
}

}  // namespace

FusePresetValues FusePresetFor(FusePreset preset) {
  const ClockPreset& values =
      preset == FusePreset::Internal8MHz ? kAtmega8.internal8MHz : kAtmega8.externalCrystal;
  return {values.highValue, values.lowValue};
}

int FuseHigh() { return fuseHigh; }
int FuseLow() { return fuseLow; }
int FuseError() { return fuseError; }
FuseWriteResult LastFuseWrite() { return lastWrite; }

void WriteFuses(IspJob& job, const FuseReport& report) {
  const auto high = static_cast<uint8_t>(fuseHigh);
  const auto low = static_cast<uint8_t>(fuseLow);
  lastWrite = FuseWriteResult{};
  LetEventsRun(report);

  // Reset pulse with SCK low first; DTR stays as it was.
  SpiAssumeFactoryClock(job);
  job.LineTxd(false);
  job.ClockDelay(50);
  job.LineRts(false);
  job.ClockDelay(50);
  job.LineRts(true);
  job.ClockDelay(50);
  job.LineRts(false);
  job.ClockDelay(50);

  SpiSend(job, kProgrammingEnable1);
  SpiSend(job, kProgrammingEnable2);
  SpiExchange(job, 0x00);
  LetEventsRun(report);
  lastWrite.failure = job.lastSpiByte == kProgrammingEnableEcho ? WriteInStep(job, high, low)
                                                                : FuseFailure::NoAnswer;
  if (lastWrite.failure != FuseFailure::None) fuseError = 1;

  job.ClockDelay(50);
  job.LineRts(true);
  job.LineTxd(true);
  job.LineDtr(true);
  SpiAssumeFactoryClock(job);
}

void RunFusePreset(IspJob& job, FusePreset preset, const FuseReport& report) {
  const FusePresetValues values = FusePresetFor(preset);
  Show(report.edit4, kFuseBlank);
  fuseHigh = values.high;
  fuseLow = values.low;
  fuseError = 0;
  latestPreset = preset;
  WriteFuses(job, report);
  const char* outcome = fuseError == 0 ? kFuseOk : kFuseFailed;
  if (preset == FusePreset::ExternalCrystal) {
    Show(report.edit4, outcome);
    Show(report.edit5, kFuseBlank);
  } else {
    Show(report.edit5, outcome);
    Show(report.edit4, kFuseBlank);
  }
}

CustomFuseResult WriteFuseValues(IspJob& job, const FuseValues& values, bool force, bool dryRun) {
  CustomFuseResult result;
  if (EnterProgramming(job))
    result.outcome = WriteValuesInStep(job, values, force, dryRun, &result);
  LeaveProgramming(job);
  return result;
}

std::vector<std::string> FuseHazards(const Part& part, uint8_t low, uint8_t high,
                                     uint8_t extended) {
  std::vector<std::string> hazards;
  const std::pair<const FuseByte*, uint8_t> bytes[] = {
      {&part.low, low}, {&part.high, high}, {&part.extended, extended}};
  for (const auto& [fuse, value] : bytes) {
    if (!fuse->present) continue;
    for (int i = 0; i < 8; ++i) {
      const bool programmed = ((value >> (7 - i)) & 1) == 0;
      const std::string_view name = fuse->bits[i];
      if (name == "SPIEN" && !programmed)
        hazards.push_back(
            Tr("SPIEN = 1 (unprogrammiert) schaltet die serielle Programmierung ab: "
               "dieser Adapter erreicht den Chip danach nicht mehr"));
      if (name == "RSTDISBL" && programmed)
        hazards.push_back(
            Tr("RSTDISBL = 0 (programmiert) macht RESET zu einem gewöhnlichen Pin: "
               "dieser Adapter bringt den Chip danach nie mehr in den Programmiermodus"));
      if (name == "DWEN" && programmed)
        hazards.push_back(
            Tr("DWEN = 0 (programmiert) schaltet debugWIRE ein, das den RESET-Pin "
               "belegt: dieser Adapter bringt den Chip danach nicht mehr in den "
               "Programmiermodus"));
    }
  }
  if (std::string clock = ClockHazard(part, low); !clock.empty()) hazards.push_back(clock);
  return hazards;
}

std::string FuseBitsText(const BitNames& bits, uint8_t value) {
  std::string text = ByteToHex(value) + " =";
  bool first = true;
  for (int i = 0; i < 8; ++i) {
    if (bits[i].empty()) continue;
    text += first ? " " : ", ";
    first = false;
    text += std::string(bits[i]) + " " + (((value >> (7 - i)) & 1) ? "1" : "0");
  }
  return text;
}

}  // namespace korvane
