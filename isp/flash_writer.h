// Writing the flash image into the chip: reset into programming mode, check
// the echo, erase, write every page, read every page back, release. Also the
// whole Flash command around it (file choice, loading, listing).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "isp/report.h"

namespace korvane {

// Result field texts, with their leading spaces.
inline constexpr const char* kFlashBusy = " ........";
inline constexpr const char* kFlashOk = "   ok";
inline constexpr const char* kFlashFailed = "  Fehler";

// Flash page size in 16-bit words (the ATmega8's 64-byte page).
int PageWords();
void SetPageWords(int words);

enum class FlashOutcome { Written, NoAnswer, VerifyFailed };

struct FlashResult {
  FlashOutcome outcome = FlashOutcome::NoAnswer;
  int pages = 0;               // pages written
  int badAddress = -1;         // first byte that read back wrong
  uint8_t expected = 0, actual = 0;
};

// Writes FlashImage up to HighestAddress into the chip and verifies it.
FlashResult FlashWrite(const IspReport& report);

// The whole Flash command. Every hook may be empty except chooseFile.
struct FlashCommandHooks {
  // Shows a file dialog preset to the given name; nullopt when cancelled.
  std::function<std::optional<std::string>(const std::string& preset)> chooseFile;
  std::function<void(const std::vector<std::string>&)> showListing;
  // A file that cannot be taken: the target is not touched.
  std::function<void(const std::string&)> showError;
  // Runs right before the dialog (the Fuses page blanks its first field here).
  std::function<void()> beforeDialog;
  IspReport report;
};

enum class FlashCommandOutcome { Cancelled, FileRejected, NoAnswer, VerifyFailed, Written };

struct FlashCommandResult {
  FlashCommandOutcome outcome = FlashCommandOutcome::Cancelled;
  std::string error;   // for FileRejected
  FlashResult write;   // for the outcomes after loading
};

FlashCommandResult RunFlashCommand(const FlashCommandHooks& hooks);

}  // namespace korvane
