// SPDX-License-Identifier: GPL-3.0-or-later
// The serial programming interface of a chip, bit by bit: framing on SCK, the
// echo rule, the instruction set, and the waits the chip needs. The numbers
// come from the chip's row of the part table and from the data sheets, none
// from the programmer.
#include "sim/isp_chip.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

namespace korvane::sim {
namespace {

constexpr int64_t kNsPerUs = 1'000;
constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kResetToEnableNs = 20 * kNsPerMs;
// The older single data sheets give no t_WD_FUSE; the combined x8 one gives 4.5 ms.
constexpr int64_t kFuseWriteWithoutFigureNs = 4'500'000;
// Before the first edge, SCK has held its level for as long as anyone cares.
constexpr int64_t kLongAgoNs = -(int64_t{1} << 60);
constexpr uint32_t kWatchCrystalHz = 32'768;

constexpr bool PowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Address bits beyond a memory fall away, as on the chip, by masking.
constexpr bool AllSizesArePowersOfTwo() {
  for (const Part* part : kAllParts) {
    if (!PowerOfTwo(part->flashBytes) || !PowerOfTwo(part->flashPageWords) ||
        !PowerOfTwo(part->eepromBytes))
      return false;
    if (part->eepromPageBytes != 0 && !PowerOfTwo(part->eepromPageBytes)) return false;
  }
  return true;
}
static_assert(AllSizesArePowersOfTwo());

constexpr size_t kLargestPageBytes = 2 * kLargestFlashPageWords;

enum class Op {
  Unknown,
  ProgrammingEnable,
  ChipErase,
  PollReady,
  ReadFlash,
  LoadPage,
  WritePage,
  ReadEeprom,
  WriteEeprom,
  LoadEepromPage,
  WriteEepromPage,
  ReadLock,
  WriteLock,
  ReadSignature,
  WriteFuseLow,
  WriteFuseHigh,
  WriteFuseExtended,
  ReadFuseLow,
  ReadFuseHigh,
  ReadFuseExtended,
  ReadCalibration,
};

// The first two bytes are enough to tell every instruction of these parts apart.
Op Decode(uint8_t first, uint8_t second, const Part& part) {
  const bool extended = part.extended.present;
  const bool eepromPages = part.eepromPageBytes != 0;
  switch (first) {
    case 0xAC:
      if (second == 0x53) return Op::ProgrammingEnable;
      if ((second & 0xE0) == 0x80) return Op::ChipErase;
      if ((second & 0xE0) == 0xE0) return Op::WriteLock;
      if (second == 0xA0) return Op::WriteFuseLow;
      if (second == 0xA8) return Op::WriteFuseHigh;
      if (second == 0xA4 && extended) return Op::WriteFuseExtended;
      return Op::Unknown;
    case 0xF0:
      return part.pollRdyBsy ? Op::PollReady : Op::Unknown;
    case 0x20:
    case 0x28:
      return Op::ReadFlash;
    case 0x40:
    case 0x48:
      return Op::LoadPage;
    case 0x4C:
      return Op::WritePage;
    case 0xA0:
      return Op::ReadEeprom;
    case 0xC0:
      return Op::WriteEeprom;
    case 0xC1:
      return eepromPages ? Op::LoadEepromPage : Op::Unknown;
    case 0xC2:
      return eepromPages ? Op::WriteEepromPage : Op::Unknown;
    case 0x58:
      if (second == 0x00) return Op::ReadLock;
      if (second == 0x08) return Op::ReadFuseHigh;
      return Op::Unknown;
    case 0x50:
      if (second == 0x00) return Op::ReadFuseLow;
      if (second == 0x08 && extended) return Op::ReadFuseExtended;
      return Op::Unknown;
    case 0x30:
      return Op::ReadSignature;
    case 0x38:
      return Op::ReadCalibration;
    default:
      return Op::Unknown;
  }
}

bool IsRead(Op op) {
  switch (op) {
    case Op::PollReady:
    case Op::ReadFlash:
    case Op::ReadEeprom:
    case Op::ReadLock:
    case Op::ReadSignature:
    case Op::ReadFuseLow:
    case Op::ReadFuseHigh:
    case Op::ReadFuseExtended:
    case Op::ReadCalibration:
      return true;
    default:
      return false;
  }
}

bool IsWrite(Op op) {
  switch (op) {
    case Op::ChipErase:
    case Op::WritePage:
    case Op::WriteEeprom:
    case Op::WriteEepromPage:
    case Op::WriteLock:
    case Op::WriteFuseLow:
    case Op::WriteFuseHigh:
    case Op::WriteFuseExtended:
      return true;
    default:
      return false;
  }
}

// The bit the data sheet gives this name; 0 when the part has no such bit.
uint8_t NamedBit(const BitNames& bits, std::string_view name) {
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == name) return static_cast<uint8_t>(0x80u >> i);
  return 0;
}

// Bits the part lacks read as 1.
uint8_t MissingBits(const BitNames& bits) { return static_cast<uint8_t>(~BitsPresent(bits)); }

bool Programmed(uint8_t value, uint8_t bit) { return bit != 0 && (value & bit) == 0; }

// The instruction being clocked in.
struct Instruction {
  std::array<uint8_t, 4> bytes{};
  int bits = 0;  // sampled so far, 0..32
  int64_t startNs = 0;
  bool startedBusy = false;  // on a part that can be polled: decided once the instruction is known
  std::string problem;       // the first timing rule it broke; it is then ignored
  uint8_t out = 0;           // the byte going out on MISO during the current byte
};

}  // namespace

struct IspChip::State {
  Counters ownCounters;
  std::vector<Event> ownEvents;
  std::vector<std::string> ownViolations;
  Counters* counters = &ownCounters;
  std::vector<Event>* events = &ownEvents;
  std::vector<std::string>* violations = &ownViolations;

  ChipState memory = FactoryChip();
  std::array<uint8_t, kLargestPageBytes> pageBuffer{};
  std::array<uint8_t, kLargestEepromPageBytes> eepromPageBuffer{};
  std::array<bool, kLargestEepromPageBytes> eepromPageLoaded{};
  std::optional<std::array<uint8_t, 3>> otherSignature;
  bool failingPageWrites = false;
  bool failingChipErase = false;
  int weakByte = -1;
  int weakEepromByte = -1;
  bool failingLockWrites = false;
  uint8_t flippedFuseBits = 0;
  bool staysBusy = false;
  bool stuckBusy = false;  // erased with staysBusy set: never ready again
  uint32_t externalClockHz = 8'000'000;
  uint64_t erasesTaken = 0, pageLoadsTaken = 0;
  std::function<void()> memoryChanged;

  bool powered = false;
  bool resetPin = false, sckPin = false, mosiPin = false;
  bool miso = false;

  // Set when RESET went low with SCK low (or power came with both low): only
  // then do the chip's bit counter and the programmer's agree.
  bool inStep = false;
  int64_t inResetSinceNs = 0;
  uint32_t cpuHz = 1'000'000;       // latched when RESET went low
  const char* lockedOut = nullptr;  // latched then too: why Programming Enable goes unanswered
  bool enabled = false;

  int64_t sckRoseNs = kLongAgoNs, sckFellNs = kLongAgoNs;
  int64_t mosiChangedNs = kLongAgoNs;

  int64_t busyUntilNs = std::numeric_limits<int64_t>::min();
  int64_t busySinceNs = 0;
  int64_t busyNeedsNs = 0;
  const char* busyWith = "";

  Instruction now;

  // The chip's steps.
  const Part& P();
  uint32_t SelectedCpuHz();
  const char* LockedOutBy();
  int64_t WaitNs(uint32_t us);
  int64_t FuseWriteNs();
  void NoteProblem(const std::string& text);
  void CheckPhase(bool high, int64_t phaseNs);
  double CycleNs();
  void CheckMosi(const char* what, const char* when, int64_t spanNs, double cycles);
  bool Busy(int64_t nowNs);
  void CheckNotBusy(int64_t startNs);
  void StartBusy(const char* what, int64_t needsNs, int64_t nowNs);
  bool WritesLocked();
  bool ReadsLocked();
  int Address(const Instruction& in);
  int FlashWordAddress(const Instruction& in);
  int EepromAddress(const Instruction& in);
  bool HighByte(const Instruction& in);
  uint8_t ReadValue(Op op, const Instruction& in, int64_t nowNs);
  uint8_t OutputFor(int byteNumber, int64_t nowNs);
  std::string Execute(Op op, int64_t nowNs);
  void Complete(int64_t nowNs);
  void SckRises(int64_t nowNs);
  void SckFalls(int64_t nowNs);
  void LeaveProgramming();
  void ForgetPageBuffers();
  void EnterReset(int64_t nowNs);
};

const Part& IspChip::State::P() {
  const Part* part = memory.part;
  return part != nullptr ? *part : kAtmega8;
}

uint32_t IspChip::State::SelectedCpuHz() {
  const Part& part = P();
  const uint8_t low = memory.fuseLow;
  const ClockSource source = SelectedClock(part, low);
  uint32_t hz = externalClockHz;  // external clock, RC, crystal, or a reserved setting
  if (source.kind == ClockSource::Internal) hz = source.hz;
  if (source.kind == ClockSource::LowFrequencyCrystal) hz = kWatchCrystalHz;
  // CKDIV8 sets the system clock prescaler to 8 whatever the source; the
  // table has the internal oscillators divided already.
  if (source.kind != ClockSource::Internal && Programmed(low, part.ckdiv8Mask)) hz /= 8;
  return hz > 0 ? hz : 1;
}

// Why a chip whose fuses took RESET from it no longer enters programming.
const char* IspChip::State::LockedOutBy() {
  const Part& part = P();
  const uint8_t high = memory.fuseHigh;
  if (Programmed(high, NamedBit(part.high.bits, "RSTDISBL")))
    return "RESET is a port pin (RSTDISBL programmed)";
  if (Programmed(high, NamedBit(part.high.bits, "DWEN")))
    return "RESET is the debugWIRE line (DWEN programmed)";
  return nullptr;
}

int64_t IspChip::State::WaitNs(uint32_t us) { return static_cast<int64_t>(us) * kNsPerUs; }
int64_t IspChip::State::FuseWriteNs() {
  const uint32_t us = P().waits.fuseUs;
  return us != 0 ? WaitNs(us) : kFuseWriteWithoutFigureNs;
}

constexpr size_t kKeptViolationTexts = 100;

void IspChip::State::NoteProblem(const std::string& text) {
  State& c = *this;
  if (!c.now.problem.empty()) return;
  c.now.problem = text;
  ++c.counters->violations;
  // The first ones say what went wrong; the count says how often.
  if (c.violations->size() < kKeptViolationTexts) c.violations->push_back(text);
}

// SCK must stay high and low longer than 2 CPU cycles below 12 MHz, longer
// than 3 from there on; a shorter phase spoils the instruction it is part of.
void IspChip::State::CheckPhase(bool high, int64_t phaseNs) {
  State& c = *this;
  const char* level = high ? "high" : "low";
  const double cycles = c.cpuHz >= 12'000'000 ? 3.0 : 2.0;
  const double minimumNs = cycles * 1e9 / static_cast<double>(c.cpuHz);
  // A level of no length at all still reads as one, not as "none yet".
  int64_t& shortest = high ? c.counters->shortestSckHighNs : c.counters->shortestSckLowNs;
  if (shortest == 0 || phaseNs < shortest) shortest = std::max<int64_t>(phaseNs, 1);
  if (static_cast<double>(phaseNs) > minimumNs) return;
  char text[160];
  std::snprintf(text, sizeof text, "SCK %s for %.3f us, needs more than %.3f us at %.6g MHz", level,
                static_cast<double>(phaseNs) / 1e3, minimumNs / 1e3,
                static_cast<double>(c.cpuHz) / 1e6);
  NoteProblem(text);
}

double IspChip::State::CycleNs() { return 1e9 / static_cast<double>(cpuHz); }

// MOSI has to be valid one CPU cycle before SCK rises (t_OVSH) and stay so
// for two cycles after (t_SHOX); either way the chip may sample a wrong bit.
void IspChip::State::CheckMosi(const char* what, const char* when, int64_t spanNs, double cycles) {
  const double minimumNs = cycles * CycleNs();
  if (static_cast<double>(spanNs) >= minimumNs) return;
  char text[160];
  std::snprintf(text, sizeof text, "MOSI %s %.3f us %s SCK rise, needs %.3f us at %.6g MHz", what,
                static_cast<double>(spanNs) / 1e3, when, minimumNs / 1e3,
                static_cast<double>(cpuHz) / 1e6);
  NoteProblem(text);
}

bool IspChip::State::Busy(int64_t nowNs) { return nowNs < busyUntilNs; }

// startNs: the instruction's first rising edge.
void IspChip::State::CheckNotBusy(int64_t startNs) {
  State& c = *this;
  if (!Busy(startNs)) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s: next instruction after %.2f ms, needs %g ms", c.busyWith,
                static_cast<double>(startNs - c.busySinceNs) / 1e6,
                static_cast<double>(c.busyNeedsNs) / 1e6);
  NoteProblem(text);
}

void IspChip::State::StartBusy(const char* what, int64_t needsNs, int64_t nowNs) {
  State& c = *this;
  c.busyWith = what;
  c.busySinceNs = nowNs;
  c.busyNeedsNs = needsNs;
  c.busyUntilNs = nowNs + needsNs;
}

// Mode 2 (LB1 programmed) stops programming of flash, EEPROM and fuses;
// mode 3 (LB1 and LB2) stops reading flash and EEPROM too, which then read
// 0xFF. LB2 alone is a reserved combination and locks nothing here.
bool IspChip::State::WritesLocked() {
  return Programmed(memory.lockBits, NamedBit(P().lock.bits, "LB1"));
}
bool IspChip::State::ReadsLocked() {
  return WritesLocked() && Programmed(memory.lockBits, NamedBit(P().lock.bits, "LB2"));
}

int IspChip::State::Address(const Instruction& in) { return (in.bytes[1] << 8) | in.bytes[2]; }
int IspChip::State::FlashWordAddress(const Instruction& in) {
  return Address(in) & static_cast<int>(P().flashBytes / 2 - 1);
}
int IspChip::State::EepromAddress(const Instruction& in) {
  return Address(in) & (P().eepromBytes - 1);
}
bool IspChip::State::HighByte(const Instruction& in) { return (in.bytes[0] & 0x08) != 0; }

uint8_t IspChip::State::ReadValue(Op op, const Instruction& in, int64_t nowNs) {
  const ChipState& m = memory;
  const Part& part = P();
  switch (op) {
    case Op::PollReady:
      return Busy(nowNs) ? 0x01 : 0x00;
    case Op::ReadFlash:
      if (ReadsLocked()) return 0xFF;
      return m.flash[FlashWordAddress(in) * 2 + (HighByte(in) ? 1 : 0)];
    case Op::ReadEeprom:
      if (ReadsLocked()) return 0xFF;
      return m.eeprom[EepromAddress(in)];
    case Op::ReadLock:
      return m.lockBits | MissingBits(part.lock.bits);
    case Op::ReadSignature: {
      const int index = in.bytes[2] & 0x03;
      if (index == 3) return 0xFF;
      return (otherSignature ? *otherSignature : part.signature)[index];
    }
    case Op::ReadFuseLow:
      return m.fuseLow | MissingBits(part.low.bits);
    case Op::ReadFuseHigh:
      return m.fuseHigh | MissingBits(part.high.bits);
    case Op::ReadFuseExtended:
      return m.fuseExtended | MissingBits(part.extended.bits);
    case Op::ReadCalibration: {
      // A part with fewer bytes ignores the address bits it does not need.
      const int count = std::clamp<int>(part.calibrationBytes, 1, int{sizeof m.calibration});
      return m.calibration[(in.bytes[2] & 0x03) % count];
    }
    default:
      return 0xFF;
  }
}

// Before programming is enabled the chip answers nothing but the 0x53 of an
// accepted Programming Enable; after that, byte n gives back byte n-1, and
// reads put their data in byte 4 instead.
uint8_t IspChip::State::OutputFor(int byteNumber, int64_t nowNs) {
  State& c = *this;
  Instruction& in = c.now;
  const Op op = Decode(in.bytes[0], in.bytes[1], P());
  if (!c.enabled) {
    if (byteNumber != 3 || op != Op::ProgrammingEnable || !c.inStep || c.lockedOut) return 0x00;
    const int64_t sinceReset = in.startNs - c.inResetSinceNs;
    if (sinceReset < kResetToEnableNs) {
      char text[160];
      std::snprintf(text, sizeof text, "programming enable: %.2f ms after reset, needs %g ms",
                    static_cast<double>(sinceReset) / 1e6,
                    static_cast<double>(kResetToEnableNs) / 1e6);
      NoteProblem(text);
    }
    return in.problem.empty() ? 0x53 : 0x00;
  }
  if (byteNumber == 4 && IsRead(op)) return in.problem.empty() ? ReadValue(op, in, nowNs) : 0xFF;
  return in.bytes[byteNumber - 2];
}

// Carries out a taken instruction; the text says why it had no effect, if so.
std::string IspChip::State::Execute(Op op, int64_t nowNs) {
  State& c = *this;
  ChipState& m = c.memory;
  const Part& part = P();
  const Instruction& in = c.now;
  switch (op) {
    case Op::ProgrammingEnable:
      c.enabled = true;
      return "";
    case Op::ChipErase:
      StartBusy("chip erase", WaitNs(part.waits.eraseUs), nowNs);
      ++c.erasesTaken;
      if (c.staysBusy) c.stuckBusy = true;
      if (c.failingChipErase) return "chip erase failed (fault)";
      m.flash.fill(0xFF);
      // EESAVE programmed keeps the EEPROM through a chip erase.
      if (!Programmed(m.fuseHigh, NamedBit(part.high.bits, "EESAVE"))) m.eeprom.fill(0xFF);
      m.lockBits = part.lock.unprogrammed;
      return "";
    case Op::LoadPage:
      ++c.pageLoadsTaken;
      c.pageBuffer[(Address(in) & (part.flashPageWords - 1)) * 2 + (HighByte(in) ? 1 : 0)] =
          in.bytes[3];
      return "";
    case Op::WritePage: {
      if (WritesLocked()) return "flash locked (LB1)";
      StartBusy("page write", WaitNs(part.waits.flashUs), nowNs);
      if (c.failingPageWrites) return "page write failed (fault)";
      // Only the page number's bits count; higher address bits fall away.
      const int pageBytes = part.flashPageWords * 2;
      const int first = FlashWordAddress(in) / part.flashPageWords * pageBytes;
      for (int i = 0; i < pageBytes; ++i) {
        if (first + i != c.weakByte) m.flash[first + i] &= c.pageBuffer[i];
      }
      return "";
    }
    case Op::WriteEeprom:
      if (WritesLocked()) return "EEPROM locked (LB1)";
      StartBusy("EEPROM write", WaitNs(part.waits.eepromUs), nowNs);
      if (EepromAddress(in) == c.weakEepromByte) return "EEPROM byte kept its value (fault)";
      // In serial mode an EEPROM write erases the byte first.
      m.eeprom[EepromAddress(in)] = in.bytes[3];
      return "";
    case Op::LoadEepromPage: {
      const int offset = in.bytes[2] & (part.eepromPageBytes - 1);
      c.eepromPageBuffer[offset] = in.bytes[3];
      c.eepromPageLoaded[offset] = true;
      return "";
    }
    case Op::WriteEepromPage: {
      if (WritesLocked()) return "EEPROM locked (LB1)";
      StartBusy("EEPROM page write", WaitNs(part.waits.eepromUs), nowNs);
      // Only the locations loaded since the last page write are programmed.
      const int first = EepromAddress(in) & ~(part.eepromPageBytes - 1);
      for (int i = 0; i < part.eepromPageBytes; ++i) {
        if (c.eepromPageLoaded[i] && first + i != c.weakEepromByte)
          m.eeprom[first + i] = c.eepromPageBuffer[i];
      }
      c.eepromPageLoaded.fill(false);
      return "";
    }
    case Op::WriteLock:
      StartBusy("lock write", FuseWriteNs(), nowNs);
      if (c.failingLockWrites) return "lock write failed (fault)";
      m.lockBits &= in.bytes[3] | MissingBits(part.lock.bits);
      return "";
    case Op::WriteFuseLow:
      if (WritesLocked()) return "fuses locked (LB1)";
      m.fuseLow = in.bytes[3] | MissingBits(part.low.bits);
      StartBusy("fuse write", FuseWriteNs(), nowNs);
      return "";
    case Op::WriteFuseHigh: {
      if (WritesLocked()) return "fuses locked (LB1)";
      // SPIEN cannot be changed over the serial interface.
      const uint8_t spien = NamedBit(part.high.bits, "SPIEN");
      const uint8_t landed = in.bytes[3] ^ c.flippedFuseBits;
      m.fuseHigh = static_cast<uint8_t>((landed & ~spien) | (m.fuseHigh & spien) |
                                        MissingBits(part.high.bits));
      StartBusy("fuse write", FuseWriteNs(), nowNs);
      return "";
    }
    case Op::WriteFuseExtended:
      if (WritesLocked()) return "fuses locked (LB1)";
      m.fuseExtended = in.bytes[3] | MissingBits(part.extended.bits);
      StartBusy("fuse write", FuseWriteNs(), nowNs);
      return "";
    default:
      return "";  // reads gave their data during byte 4
  }
}

void IspChip::State::Complete(int64_t nowNs) {
  State& c = *this;
  const Instruction& in = c.now;
  const Op op = Decode(in.bytes[0], in.bytes[1], P());
  Event event;
  event.kind = Event::Instruction;
  event.atNs = in.startNs;
  event.bytes = in.bytes;
  std::string notUnderstood;
  if (!in.problem.empty()) {
    event.ignored = true;
    event.why = in.problem;
  } else if (!c.enabled && !c.inStep) {
    notUnderstood = "out of step: RESET went low while SCK was high";
  } else if (!c.enabled && op == Op::ProgrammingEnable && c.lockedOut) {
    notUnderstood = c.lockedOut;
  } else if (!c.enabled && op != Op::ProgrammingEnable) {
    notUnderstood = "programming not enabled";
  } else if (op == Op::Unknown) {
    notUnderstood = "not an instruction of the " + std::string(P().name);
  } else {
    ++c.counters->instructions;
    if (c.memoryChanged && IsWrite(op)) {
      const ChipState before = c.memory;
      event.why = Execute(op, nowNs);
      if (c.memory != before) c.memoryChanged();
    } else {
      event.why = Execute(op, nowNs);
    }
  }
  if (!notUnderstood.empty()) {
    ++c.counters->unknownInstructions;
    event.ignored = true;
    event.why = std::move(notUnderstood);
  }
  if (c.events != nullptr) c.events->push_back(std::move(event));
}

void IspChip::State::SckRises(int64_t nowNs) {
  State& c = *this;
  Instruction& in = c.now;
  CheckPhase(false, nowNs - c.sckFellNs);
  CheckMosi("set", "before", nowNs - c.mosiChangedNs, 1.0);
  c.sckRoseNs = nowNs;
  if (in.bits == 0) {
    in.startNs = nowNs;
    // Not a timing fault of the programmer's: no wait would have helped.
    if (c.stuckBusy) {
      in.problem = "chip erase: never ready again (fault)";
    } else if (c.enabled && P().pollRdyBsy) {
      in.startedBusy = Busy(nowNs);
    } else if (c.enabled) {
      CheckNotBusy(nowNs);
    }
  }
  uint8_t& byte = in.bytes[in.bits / 8];
  byte = static_cast<uint8_t>((byte << 1) | (c.mosiPin ? 1 : 0));
  ++in.bits;
  if (in.bits % 8 == 0) ++c.counters->spiBytes;
  // Asking whether the chip is still busy is the one thing allowed meanwhile.
  if (in.bits == 16 && in.startedBusy && Decode(in.bytes[0], in.bytes[1], P()) != Op::PollReady) {
    CheckNotBusy(in.startNs);
  }
}

// The falling edge shifts the next bit out; after a whole byte it loads the
// next answer, after the fourth the instruction is complete. Finishing here
// rather than on the last rising edge lets the last high phase count too.
void IspChip::State::SckFalls(int64_t nowNs) {
  State& c = *this;
  Instruction& in = c.now;
  if (in.bits == 0) {  // SCK was already high when RESET went low
    c.sckFellNs = nowNs;
    return;
  }
  CheckPhase(true, nowNs - c.sckRoseNs);
  c.sckFellNs = nowNs;
  const int bitInByte = in.bits % 8;
  if (bitInByte != 0) {
    c.miso = ((in.out >> (7 - bitInByte)) & 1) != 0;
    return;
  }
  const int bytesIn = in.bits / 8;
  if (bytesIn < 4) {
    in.out = OutputFor(bytesIn + 1, nowNs);
    c.miso = (in.out & 0x80) != 0;
    return;
  }
  Complete(nowNs);
  c.now = Instruction{};
  c.miso = false;
}

void IspChip::State::LeaveProgramming() {
  State& c = *this;
  c.enabled = false;
  c.now = Instruction{};
  c.miso = false;
}

void IspChip::State::ForgetPageBuffers() {
  State& c = *this;
  c.pageBuffer.fill(0xFF);
  c.eepromPageBuffer.fill(0xFF);
  c.eepromPageLoaded.fill(false);
}

void IspChip::State::EnterReset(int64_t nowNs) {
  State& c = *this;
  LeaveProgramming();
  c.inStep = !c.sckPin;
  c.inResetSinceNs = nowNs;
  // Fuse changes take effect here, not when they are written.
  c.cpuHz = SelectedCpuHz();
  c.lockedOut = LockedOutBy();
}

void IspChip::Attach(Counters* counters, std::vector<Event>* events,
                     std::vector<std::string>* violations) {
  State& c = Core();
  c.counters = counters;
  c.events = events;
  c.violations = violations;
}

void IspChip::Renew(const ChipState& memories) {
  State& c = Core();
  c.memory = memories;
  Core().ForgetPageBuffers();
  c.powered = false;
  c.resetPin = c.sckPin = c.mosiPin = false;
  c.inStep = false;
  c.inResetSinceNs = 0;
  c.cpuHz = Core().SelectedCpuHz();
  c.lockedOut = nullptr;
  c.sckRoseNs = c.sckFellNs = kLongAgoNs;
  c.mosiChangedNs = kLongAgoNs;
  c.busyUntilNs = std::numeric_limits<int64_t>::min();
  c.stuckBusy = false;
  c.erasesTaken = c.pageLoadsTaken = 0;
  Core().LeaveProgramming();
}

ChipState& IspChip::Memories() { return Core().memory; }

void IspChip::SetOtherSignature(const std::optional<std::array<uint8_t, 3>>& signature) {
  Core().otherSignature = signature;
}
void IspChip::SetFailingPageWrites(bool failing) { Core().failingPageWrites = failing; }
void IspChip::SetFailingChipErase(bool failing) { Core().failingChipErase = failing; }
void IspChip::SetWeakFlashByte(int address) { Core().weakByte = address; }
void IspChip::SetWeakEepromByte(int address) { Core().weakEepromByte = address; }
void IspChip::SetFailingLockWrites(bool failing) { Core().failingLockWrites = failing; }
void IspChip::SetFlippedFuseBits(uint8_t bits) { Core().flippedFuseBits = bits; }

void IspChip::SetStaysBusy(bool on) {
  Core().staysBusy = on;
  Core().stuckBusy = false;
}

void IspChip::SetExternalClockHz(uint32_t hz) { Core().externalClockHz = hz > 0 ? hz : 1; }

void IspChip::SetPowered(bool on, int64_t nowNs) {
  State& c = Core();
  if (on == c.powered) return;
  c.powered = on;
  Core().LeaveProgramming();
  if (!on) return;
  Core().ForgetPageBuffers();
  c.busyUntilNs = std::numeric_limits<int64_t>::min();
  c.stuckBusy = false;
  // Power-up with RESET and SCK low is as good as a reset entered properly.
  if (!c.resetPin) Core().EnterReset(nowNs);
}

void IspChip::SetReset(bool high, int64_t nowNs) {
  State& c = Core();
  if (high == c.resetPin) return;
  c.resetPin = high;
  if (!c.powered) return;
  Event event;
  event.kind = high ? Event::ResetHigh : Event::ResetLow;
  event.atNs = nowNs;
  if (c.events != nullptr) c.events->push_back(std::move(event));
  if (high) {
    Core().LeaveProgramming();
  } else {
    Core().EnterReset(nowNs);
  }
}

void IspChip::SetSck(bool high, int64_t nowNs) {
  State& c = Core();
  if (high == c.sckPin) return;
  c.sckPin = high;
  if (!c.powered || c.resetPin) {
    (high ? c.sckRoseNs : c.sckFellNs) = nowNs;
    return;
  }
  if (high) {
    Core().SckRises(nowNs);
  } else {
    Core().SckFalls(nowNs);
  }
}

void IspChip::SetMosi(bool high, int64_t nowNs) {
  State& c = Core();
  if (high == c.mosiPin) return;
  c.mosiPin = high;
  c.mosiChangedNs = nowNs;
  // A change after SCK fell is past the hold if the high phase was long
  // enough, which CheckPhase sees to.
  if (c.powered && !c.resetPin && c.sckPin && c.now.bits > 0) {
    Core().CheckMosi("changed", "after", nowNs - c.sckRoseNs, 2.0);
  }
}

bool IspChip::Miso() {
  const State& c = Core();
  return c.powered && !c.resetPin && c.miso;
}

bool IspChip::Running() { return Core().powered && Core().resetPin; }
uint32_t IspChip::ClockHz() { return Core().SelectedCpuHz(); }

uint64_t IspChip::ChipErasesTaken() { return Core().erasesTaken; }
uint64_t IspChip::PageLoadsTaken() { return Core().pageLoadsTaken; }
void IspChip::OnMemoryChanged(std::function<void()> hook) {
  Core().memoryChanged = std::move(hook);
}

void IspChip::MemoryChangedByProgram() {
  if (Core().memoryChanged) Core().memoryChanged();
}

IspChip::IspChip() : state_(std::make_unique<State>()) {}
IspChip::~IspChip() = default;

}  // namespace korvane::sim
