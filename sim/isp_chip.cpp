// The ATmega8's serial programming interface, bit by bit: framing on SCK,
// the echo rule, the instruction set, and the waits the chip needs. Every
// number here comes from the ATmega8 data sheet, none from the programmer.
#include "sim/atmega8.h"

#include <cstdio>
#include <limits>
#include <utility>

namespace korvane::sim::atmega8 {
namespace {

constexpr std::array<uint8_t, 3> kOwnSignature = {0x1E, 0x93, 0x07};

constexpr int kPageBytes = 64;  // 32 words
constexpr int kPageCount = 128;
constexpr int kEepromBytes = 512;

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kResetToEnableNs = 20 * kNsPerMs;
constexpr int64_t kChipEraseNs = 9 * kNsPerMs;
constexpr int64_t kPageWriteNs = 4'500'000;
constexpr int64_t kEepromWriteNs = 9 * kNsPerMs;
constexpr int64_t kFuseOrLockWriteNs = 4'500'000;
// Before the first edge, SCK has held its level for as long as anyone cares.
constexpr int64_t kLongAgoNs = -(int64_t{1} << 60);

// Fuse high bit 5 (SPIEN) cannot be changed over the serial interface;
// bit 3 (EESAVE) programmed keeps the EEPROM through a chip erase.
constexpr uint8_t kSpienBit = 0x20;
constexpr uint8_t kEesaveBit = 0x08;
// Lock bits 7 and 6 do not exist and read as 1.
constexpr uint8_t kLockUnusedBits = 0xC0;

enum class Op {
  Unknown,
  ProgrammingEnable,
  ChipErase,
  ReadFlash,
  LoadPage,
  WritePage,
  ReadEeprom,
  WriteEeprom,
  ReadLock,
  WriteLock,
  ReadSignature,
  WriteFuseLow,
  WriteFuseHigh,
  ReadFuseLow,
  ReadFuseHigh,
  ReadCalibration,
};

// The first two bytes are enough to tell every ATmega8 instruction apart.
Op Decode(uint8_t first, uint8_t second) {
  switch (first) {
    case 0xAC:
      if (second == 0x53) return Op::ProgrammingEnable;
      if ((second & 0xE0) == 0x80) return Op::ChipErase;
      if ((second & 0xE0) == 0xE0) return Op::WriteLock;
      if (second == 0xA0) return Op::WriteFuseLow;
      if (second == 0xA8) return Op::WriteFuseHigh;
      return Op::Unknown;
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
    case 0x58:
      if (second == 0x00) return Op::ReadLock;
      if (second == 0x08) return Op::ReadFuseHigh;
      return Op::Unknown;
    case 0x50:
      return second == 0x00 ? Op::ReadFuseLow : Op::Unknown;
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
    case Op::ReadFlash:
    case Op::ReadEeprom:
    case Op::ReadLock:
    case Op::ReadSignature:
    case Op::ReadFuseLow:
    case Op::ReadFuseHigh:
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
    case Op::WriteLock:
    case Op::WriteFuseLow:
    case Op::WriteFuseHigh:
      return true;
    default:
      return false;
  }
}

// The instruction being clocked in.
struct Instruction {
  std::array<uint8_t, 4> bytes{};
  int bits = 0;  // sampled so far, 0..32
  int64_t startNs = 0;
  std::string problem;  // the first timing rule it broke; it is then ignored
  uint8_t out = 0;      // the byte going out on MISO during the current byte
};

struct Chip {
  Counters ownCounters;
  std::vector<Event> ownEvents;
  std::vector<std::string> ownViolations;
  Counters* counters = &ownCounters;
  std::vector<Event>* events = &ownEvents;
  std::vector<std::string>* violations = &ownViolations;

  ChipState memory = FactoryChip();
  std::array<uint8_t, kPageBytes> pageBuffer{};
  std::array<uint8_t, 3> signature = kOwnSignature;
  bool failingPageWrites = false;
  bool failingChipErase = false;
  int weakByte = -1;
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
  uint32_t cpuHz = 1'000'000;  // latched when RESET went low
  bool enabled = false;

  int64_t sckRoseNs = kLongAgoNs, sckFellNs = kLongAgoNs;
  int64_t mosiChangedNs = kLongAgoNs;

  int64_t busyUntilNs = std::numeric_limits<int64_t>::min();
  int64_t busySinceNs = 0;
  int64_t busyNeedsNs = 0;
  const char* busyWith = "";

  Instruction now;
};

Chip& C() {
  // Never destroyed: ports held by other modules' statics may still drive
  // the pins while the process ends.
  static Chip* chip = new Chip;
  return *chip;
}

// CKSEL3..0 in the low fuse picks the clock source.
uint32_t SelectedCpuHz() {
  Chip& c = C();
  switch (c.memory.fuseLow & 0x0F) {
    case 0x1:
      return 1'000'000;
    case 0x2:
      return 2'000'000;
    case 0x3:
      return 4'000'000;
    case 0x4:
      return 8'000'000;
    case 0x9:
      return 32'768;  // low-frequency watch crystal
    default:
      return c.externalClockHz;  // external clock, RC or crystal
  }
}

constexpr size_t kKeptViolationTexts = 100;

void NoteProblem(const std::string& text) {
  Chip& c = C();
  if (!c.now.problem.empty()) return;
  c.now.problem = text;
  ++c.counters->violations;
  // The first ones say what went wrong; the count says how often.
  if (c.violations->size() < kKeptViolationTexts) c.violations->push_back(text);
}

// SCK must stay high and low longer than 2 CPU cycles below 12 MHz, longer
// than 3 from there on; a shorter phase spoils the instruction it is part of.
void CheckPhase(const char* level, int64_t phaseNs) {
  Chip& c = C();
  const double cycles = c.cpuHz >= 12'000'000 ? 3.0 : 2.0;
  const double minimumNs = cycles * 1e9 / static_cast<double>(c.cpuHz);
  if (static_cast<double>(phaseNs) > minimumNs) return;
  char text[160];
  std::snprintf(text, sizeof text, "SCK %s for %.3f us, needs more than %.3f us at %.6g MHz", level,
                static_cast<double>(phaseNs) / 1e3, minimumNs / 1e3,
                static_cast<double>(c.cpuHz) / 1e6);
  NoteProblem(text);
}

double CycleNs() { return 1e9 / static_cast<double>(C().cpuHz); }

// MOSI has to be valid one CPU cycle before SCK rises (t_OVSH) and stay so
// for two cycles after (t_SHOX); either way the chip may sample a wrong bit.
void CheckMosi(const char* what, const char* when, int64_t spanNs, double cycles) {
  const double minimumNs = cycles * CycleNs();
  if (static_cast<double>(spanNs) >= minimumNs) return;
  char text[160];
  std::snprintf(text, sizeof text, "MOSI %s %.3f us %s SCK rise, needs %.3f us at %.6g MHz", what,
                static_cast<double>(spanNs) / 1e3, when, minimumNs / 1e3,
                static_cast<double>(C().cpuHz) / 1e6);
  NoteProblem(text);
}

void CheckNotBusy(int64_t nowNs) {
  Chip& c = C();
  if (nowNs >= c.busyUntilNs) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s: next instruction after %.2f ms, needs %g ms", c.busyWith,
                static_cast<double>(nowNs - c.busySinceNs) / 1e6,
                static_cast<double>(c.busyNeedsNs) / 1e6);
  NoteProblem(text);
}

void StartBusy(const char* what, int64_t needsNs, int64_t nowNs) {
  Chip& c = C();
  c.busyWith = what;
  c.busySinceNs = nowNs;
  c.busyNeedsNs = needsNs;
  c.busyUntilNs = nowNs + needsNs;
}

// Mode 2 (LB1 programmed) stops programming of flash, EEPROM and fuses;
// mode 3 (LB1 and LB2) stops reading flash and EEPROM too, which then read
// 0xFF. LB2 alone is a reserved combination and locks nothing here.
bool WritesLocked() { return (C().memory.lockBits & 0x01) == 0; }
bool ReadsLocked() { return (C().memory.lockBits & 0x03) == 0; }

int FlashWordAddress(const Instruction& in) { return ((in.bytes[1] << 8) | in.bytes[2]) & 0x0FFF; }
int EepromAddress(const Instruction& in) { return ((in.bytes[1] & 0x01) << 8) | in.bytes[2]; }
bool HighByte(const Instruction& in) { return (in.bytes[0] & 0x08) != 0; }

uint8_t ReadValue(Op op, const Instruction& in) {
  const ChipState& m = C().memory;
  switch (op) {
    case Op::ReadFlash:
      if (ReadsLocked()) return 0xFF;
      return m.flash[FlashWordAddress(in) * 2 + (HighByte(in) ? 1 : 0)];
    case Op::ReadEeprom:
      if (ReadsLocked()) return 0xFF;
      return m.eeprom[EepromAddress(in)];
    case Op::ReadLock:
      return m.lockBits | kLockUnusedBits;
    case Op::ReadSignature: {
      const int index = in.bytes[2] & 0x03;
      return index < 3 ? C().signature[index] : 0xFF;
    }
    case Op::ReadFuseLow:
      return m.fuseLow;
    case Op::ReadFuseHigh:
      return m.fuseHigh;
    case Op::ReadCalibration:
      return m.calibration[in.bytes[2] & 0x03];
    default:
      return 0xFF;
  }
}

// Before programming is enabled the chip answers nothing but the 0x53 of an
// accepted Programming Enable; after that, byte n gives back byte n-1, and
// reads put their data in byte 4 instead.
uint8_t OutputFor(int byteNumber) {
  Chip& c = C();
  Instruction& in = c.now;
  const Op op = Decode(in.bytes[0], in.bytes[1]);
  if (!c.enabled) {
    if (byteNumber != 3 || op != Op::ProgrammingEnable || !c.inStep) return 0x00;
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
  if (byteNumber == 4 && IsRead(op)) return in.problem.empty() ? ReadValue(op, in) : 0xFF;
  return in.bytes[byteNumber - 2];
}

// Carries out a taken instruction; the text says why it had no effect, if so.
std::string Execute(Op op, int64_t nowNs) {
  Chip& c = C();
  ChipState& m = c.memory;
  const Instruction& in = c.now;
  switch (op) {
    case Op::ProgrammingEnable:
      c.enabled = true;
      return "";
    case Op::ChipErase:
      StartBusy("chip erase", kChipEraseNs, nowNs);
      ++c.erasesTaken;
      if (c.staysBusy) c.stuckBusy = true;
      if (c.failingChipErase) return "chip erase failed (fault)";
      m.flash.fill(0xFF);
      if ((m.fuseHigh & kEesaveBit) != 0) m.eeprom.fill(0xFF);
      m.lockBits = 0xFF;
      return "";
    case Op::LoadPage:
      ++c.pageLoadsTaken;
      c.pageBuffer[(in.bytes[2] & 0x1F) * 2 + (HighByte(in) ? 1 : 0)] = in.bytes[3];
      return "";
    case Op::WritePage: {
      if (WritesLocked()) return "flash locked (LB1)";
      StartBusy("page write", kPageWriteNs, nowNs);
      if (c.failingPageWrites) return "page write failed (fault)";
      // The page number has 7 bits; higher address bits fall away.
      const int page = (((in.bytes[1] << 8) | in.bytes[2]) >> 5) % kPageCount;
      for (int i = 0; i < kPageBytes; ++i) {
        const int address = page * kPageBytes + i;
        if (address != c.weakByte) m.flash[address] &= c.pageBuffer[i];
      }
      return "";
    }
    case Op::WriteEeprom:
      if (WritesLocked()) return "EEPROM locked (LB1)";
      // In serial mode an EEPROM write erases the byte first.
      m.eeprom[EepromAddress(in) % kEepromBytes] = in.bytes[3];
      StartBusy("EEPROM write", kEepromWriteNs, nowNs);
      return "";
    case Op::WriteLock:
      m.lockBits &= in.bytes[3] | kLockUnusedBits;
      StartBusy("lock write", kFuseOrLockWriteNs, nowNs);
      return "";
    case Op::WriteFuseLow:
      if (WritesLocked()) return "fuses locked (LB1)";
      m.fuseLow = in.bytes[3];
      StartBusy("fuse write", kFuseOrLockWriteNs, nowNs);
      return "";
    case Op::WriteFuseHigh:
      if (WritesLocked()) return "fuses locked (LB1)";
      m.fuseHigh = static_cast<uint8_t>((in.bytes[3] & ~kSpienBit) | (m.fuseHigh & kSpienBit));
      StartBusy("fuse write", kFuseOrLockWriteNs, nowNs);
      return "";
    default:
      return "";  // reads gave their data during byte 4
  }
}

void Complete(int64_t nowNs) {
  Chip& c = C();
  const Instruction& in = c.now;
  const Op op = Decode(in.bytes[0], in.bytes[1]);
  Event event;
  event.kind = Event::Instruction;
  event.atNs = in.startNs;
  event.bytes = in.bytes;
  const char* notUnderstood = nullptr;
  if (!in.problem.empty()) {
    event.ignored = true;
    event.why = in.problem;
  } else if (!c.enabled && !c.inStep) {
    notUnderstood = "out of step: RESET went low while SCK was high";
  } else if (!c.enabled && op != Op::ProgrammingEnable) {
    notUnderstood = "programming not enabled";
  } else if (op == Op::Unknown) {
    notUnderstood = "not an ATmega8 instruction";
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
  if (notUnderstood != nullptr) {
    ++c.counters->unknownInstructions;
    event.ignored = true;
    event.why = notUnderstood;
  }
  if (c.events != nullptr) c.events->push_back(std::move(event));
}

void SckRises(int64_t nowNs) {
  Chip& c = C();
  Instruction& in = c.now;
  CheckPhase("low", nowNs - c.sckFellNs);
  CheckMosi("set", "before", nowNs - c.mosiChangedNs, 1.0);
  c.sckRoseNs = nowNs;
  if (in.bits == 0) {
    in.startNs = nowNs;
    // Not a timing fault of the programmer's: no wait would have helped.
    if (c.stuckBusy) {
      in.problem = "chip erase: never ready again (fault)";
    } else if (c.enabled) {
      CheckNotBusy(nowNs);
    }
  }
  uint8_t& byte = in.bytes[in.bits / 8];
  byte = static_cast<uint8_t>((byte << 1) | (c.mosiPin ? 1 : 0));
  ++in.bits;
  if (in.bits % 8 == 0) ++c.counters->spiBytes;
}

// The falling edge shifts the next bit out; after a whole byte it loads the
// next answer, after the fourth the instruction is complete. Finishing here
// rather than on the last rising edge lets the last high phase count too.
void SckFalls(int64_t nowNs) {
  Chip& c = C();
  Instruction& in = c.now;
  if (in.bits == 0) {  // SCK was already high when RESET went low
    c.sckFellNs = nowNs;
    return;
  }
  CheckPhase("high", nowNs - c.sckRoseNs);
  c.sckFellNs = nowNs;
  const int bitInByte = in.bits % 8;
  if (bitInByte != 0) {
    c.miso = ((in.out >> (7 - bitInByte)) & 1) != 0;
    return;
  }
  const int bytesIn = in.bits / 8;
  if (bytesIn < 4) {
    in.out = OutputFor(bytesIn + 1);
    c.miso = (in.out & 0x80) != 0;
    return;
  }
  Complete(nowNs);
  c.now = Instruction{};
  c.miso = false;
}

void LeaveProgramming() {
  Chip& c = C();
  c.enabled = false;
  c.now = Instruction{};
  c.miso = false;
}

void EnterReset(int64_t nowNs) {
  Chip& c = C();
  LeaveProgramming();
  c.inStep = !c.sckPin;
  c.inResetSinceNs = nowNs;
  // Fuse changes take effect here, not when they are written.
  c.cpuHz = SelectedCpuHz();
}

}  // namespace

void Attach(Counters* counters, std::vector<Event>* events, std::vector<std::string>* violations) {
  Chip& c = C();
  c.counters = counters;
  c.events = events;
  c.violations = violations;
}

void Renew(const ChipState& memories) {
  Chip& c = C();
  c.memory = memories;
  c.pageBuffer.fill(0xFF);
  c.powered = false;
  c.resetPin = c.sckPin = c.mosiPin = false;
  c.inStep = false;
  c.inResetSinceNs = 0;
  c.cpuHz = SelectedCpuHz();
  c.sckRoseNs = c.sckFellNs = kLongAgoNs;
  c.mosiChangedNs = kLongAgoNs;
  c.busyUntilNs = std::numeric_limits<int64_t>::min();
  c.stuckBusy = false;
  c.erasesTaken = c.pageLoadsTaken = 0;
  LeaveProgramming();
}

ChipState& Memories() { return C().memory; }

std::array<uint8_t, 3> OwnSignature() { return kOwnSignature; }
void SetSignature(const std::array<uint8_t, 3>& signature) { C().signature = signature; }
void SetFailingPageWrites(bool failing) { C().failingPageWrites = failing; }
void SetFailingChipErase(bool failing) { C().failingChipErase = failing; }
void SetWeakFlashByte(int address) { C().weakByte = address; }

void SetStaysBusy(bool on) {
  C().staysBusy = on;
  C().stuckBusy = false;
}

void SetExternalClockHz(uint32_t hz) { C().externalClockHz = hz > 0 ? hz : 1; }

void SetPowered(bool on, int64_t nowNs) {
  Chip& c = C();
  if (on == c.powered) return;
  c.powered = on;
  LeaveProgramming();
  if (!on) return;
  c.pageBuffer.fill(0xFF);
  c.busyUntilNs = std::numeric_limits<int64_t>::min();
  c.stuckBusy = false;
  // Power-up with RESET and SCK low is as good as a reset entered properly.
  if (!c.resetPin) EnterReset(nowNs);
}

void SetReset(bool high, int64_t nowNs) {
  Chip& c = C();
  if (high == c.resetPin) return;
  c.resetPin = high;
  if (!c.powered) return;
  Event event;
  event.kind = high ? Event::ResetHigh : Event::ResetLow;
  event.atNs = nowNs;
  if (c.events != nullptr) c.events->push_back(std::move(event));
  if (high) {
    LeaveProgramming();
  } else {
    EnterReset(nowNs);
  }
}

void SetSck(bool high, int64_t nowNs) {
  Chip& c = C();
  if (high == c.sckPin) return;
  c.sckPin = high;
  if (!c.powered || c.resetPin) {
    (high ? c.sckRoseNs : c.sckFellNs) = nowNs;
    return;
  }
  if (high) {
    SckRises(nowNs);
  } else {
    SckFalls(nowNs);
  }
}

void SetMosi(bool high, int64_t nowNs) {
  Chip& c = C();
  if (high == c.mosiPin) return;
  c.mosiPin = high;
  c.mosiChangedNs = nowNs;
  // A change after SCK fell is past the hold if the high phase was long
  // enough, which CheckPhase sees to.
  if (c.powered && !c.resetPin && c.sckPin && c.now.bits > 0) {
    CheckMosi("changed", "after", nowNs - c.sckRoseNs, 2.0);
  }
}

bool Miso() {
  const Chip& c = C();
  return c.powered && !c.resetPin && c.miso;
}

bool Running() { return C().powered && C().resetPin; }

uint64_t ChipErasesTaken() { return C().erasesTaken; }
uint64_t PageLoadsTaken() { return C().pageLoadsTaken; }
void OnMemoryChanged(std::function<void()> hook) { C().memoryChanged = std::move(hook); }

}  // namespace korvane::sim::atmega8
