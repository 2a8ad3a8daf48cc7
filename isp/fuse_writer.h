// Writing the fuse bytes for one of the two clock presets, then reading them
// back. The Fuses page shows the outcome in the field beside its button.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace korvane {

inline constexpr const char* kFuseOk = " ok ";
inline constexpr const char* kFuseFailed = "Fehler";
inline constexpr const char* kFuseBlank = " ";

enum class FusePreset {
  ExternalCrystal,   // high 0xDF, low 0xBF
  Internal8MHz,      // high 0xDF, low 0xA4
};

struct FusePresetValues {
  int high;
  int low;
};
FusePresetValues FusePresetFor(FusePreset preset);

int FuseHigh();
int FuseLow();
// 0 after a write the chip took and that read back right, else 1.
int FuseError();

// Why the latest write failed, for a front end that says more than "Fehler".
enum class FuseFailure { None, NoAnswer, WrongChip, NotTaken };
struct FuseWriteResult {
  FuseFailure failure = FuseFailure::None;
  std::array<uint8_t, 3> signature{};  // as read, once the chip answered
  uint8_t readHigh = 0, readLow = 0;   // read back after writing
};
FuseWriteResult LastFuseWrite();

struct FuseReport {
  std::function<void(const std::string&)> edit4;  // the crystal preset's field
  std::function<void(const std::string&)> edit5;  // the 8 MHz preset's field
  std::function<void()> processEvents;
};

// Writes FuseHigh and FuseLow, sets FuseError.
void WriteFuses(const FuseReport& report);

// One button of the Fuses page: blanks the crystal field, writes the preset,
// shows the outcome in the preset's field and blanks the other one.
void RunFusePreset(FusePreset preset, const FuseReport& report);

}  // namespace korvane
