// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the fuse bytes for one of the two clock presets, then reading them
// back. The Fuses page shows the outcome in the field beside its button.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "i18n/language.h"
#include "isp/chip_part.h"
#include "isp/isp_job.h"
#include "parts/parts.h"

namespace korvane {

// The field's texts in German; the field shows them through Tr().
inline constexpr const char* kFuseOk = TrNoop(" ok ");
inline constexpr const char* kFuseFailed = TrNoop("Fehler");
inline constexpr const char* kFuseBlank = " ";

enum class FusePreset {
  ExternalCrystal,   // high 0xDF, low 0xBF
  Internal8MHz,      // high 0xDF, low 0xA4
};

struct FusePresetValues {
  int high;
  int low;
};
// The ATmega8's whole bytes for a preset, from the part table. On another
// part a preset changes only its clock bits of the bytes read from the chip.
FusePresetValues FusePresetFor(FusePreset preset);

// Why the latest write failed, for a front end that says more than "Fehler".
// Busy: a chip that can be polled did not report ready after a write.
enum class FuseFailure { None, NoAnswer, WrongChip, NotTaken, Busy };
struct FuseWriteResult {
  FuseFailure failure = FuseFailure::None;
  std::array<uint8_t, 3> signature{};  // as read, once the chip answered
  ChipPart chip;                       // what the signature named
  uint8_t readHigh = 0, readLow = 0;   // read back after writing
};

struct FuseReport {
  std::function<void(const std::string&)> edit4;  // the crystal preset's field
  std::function<void(const std::string&)> edit5;  // the 8 MHz preset's field
  std::function<void()> processEvents;
};

// What the Fuses page's writes leave for whoever shows their outcome. The
// window keeps one and the command line one per run, so that two boards
// never read each other's results.
class FuseState {
 public:
  int FuseHigh() const { return bytes_.high; }
  int FuseLow() const { return bytes_.low; }
  // 0 after a write the chip took and that read back right, else 1.
  int FuseError() const { return error_; }
  FusePreset LatestPreset() const { return latestPreset_; }
  const FuseWriteResult& LastFuseWrite() const { return lastWrite_; }

 private:
  friend void WriteFuses(IspJob& job, FuseState& state, const FuseReport& report);
  friend void RunFusePreset(IspJob& job, FuseState& state, FusePreset preset,
                            const FuseReport& report);

  FusePresetValues bytes_{0, 0};
  int error_ = 0;
  FusePreset latestPreset_ = FusePreset::ExternalCrystal;
  FuseWriteResult lastWrite_;
};

// Writes the state's FuseHigh and FuseLow, sets its FuseError on a failure.
// On a part other than the ATmega8 the state's latest preset is applied to
// the bytes read from the chip instead, and FuseHigh and FuseLow become what
// was written.
void WriteFuses(IspJob& job, FuseState& state, const FuseReport& report);

// One button of the Fuses page: blanks the crystal field, writes the preset,
// shows the outcome in the preset's field and blanks the other one.
void RunFusePreset(IspJob& job, FuseState& state, FusePreset preset, const FuseReport& report);

// Fuse bytes of one's own choosing (korvane-cli fuses write). A byte left
// out keeps what the chip holds.
struct FuseValues {
  std::optional<uint8_t> low, high, extended;
};

enum class CustomFuseOutcome {
  Written,   // written and read back
  Checked,   // dry run: nothing written
  NoAnswer,
  WrongChip,  // see chip
  NoSuchByte,  // an extended byte for a part that has none: nothing written
  Hazard,    // refused for the reasons in hazards: nothing written
  NotTaken,  // read back differs (locked fuses, usually)
  Busy,      // the chip did not report ready within its time-out
};

struct CustomFuseResult {
  CustomFuseOutcome outcome = CustomFuseOutcome::NoAnswer;
  ChipPart chip;
  uint8_t oldLow = 0, oldHigh = 0, oldExtended = 0xFF;  // as read before
  uint8_t newLow = 0, newHigh = 0, newExtended = 0xFF;  // what the bytes become
  uint8_t readLow = 0, readHigh = 0, readExtended = 0xFF;  // read back after writing
  uint8_t lockBits = 0xFF;
  std::vector<std::string> hazards;  // also filled with force and for a dry run
};

// Reads the fuses, works out the new bytes, checks them with FuseHazards and
// refuses when there is a hazard unless `force`; a dry run stops after that.
CustomFuseResult WriteFuseValues(IspJob& job, const FuseValues& values, bool force, bool dryRun);

// Why these fuse bytes would cut this adapter off from the chip: SPIEN
// unprogrammed, RSTDISBL or DWEN programmed, a clock source that needs
// something on the board (external clock, RC, crystal) or an internal one too
// slow for this adapter's SCK. One sentence per reason in the current
// language, naming the bit; empty when there is none.
std::vector<std::string> FuseHazards(const Part& part, uint8_t low, uint8_t high,
                                     uint8_t extended);

// A fuse or lock byte bit by bit, from bit 7: "E1 = BODLEVEL 1, BODEN 1, SUT1
// 1, SUT0 0, CKSEL3 0, CKSEL2 0, CKSEL1 0, CKSEL0 1" (0 = programmed); bits
// the part lacks are left out.
std::string FuseBitsText(const BitNames& bits, uint8_t value);

// Empty for Written and Checked.
std::string CustomFuseFailureText(const CustomFuseResult& result);

}  // namespace korvane
