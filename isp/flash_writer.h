// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the flash image into the chip: reset into programming mode, check
// the echo and the signature, erase, write the pages, read them back,
// release. Also the whole Flash command around it (file choice, loading,
// listing).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "i18n/language.h"
#include "image/hex.h"
#include "isp/chip_part.h"
#include "isp/isp_job.h"
#include "isp/programming_mode.h"
#include "isp/report.h"

namespace korvane {

// Result field texts in German, with their leading spaces; the field shows
// them through Tr().
inline constexpr const char* kFlashBusy = " ........";
inline constexpr const char* kFlashOk = TrNoop("   ok");
inline constexpr const char* kFlashFailed = TrNoop("  Fehler");

// The waits of a flash write, in milliseconds.
struct FlashTiming {
  ResetPulse reset;
  double enableMs;      // after Programming Enable
  double eraseMs;       // after Chip Erase
  uint32_t pauseMs;     // a pause (the processor given away) before the first page
  double pageMs;        // after each page write
  double releaseMs;     // after releasing the target, before emptying the buffers
  double finalMs;       // at the very end, with the target running
  // Pages that hold only 0xFF are what the erase left: neither loaded nor
  // written (they are still read back).
  bool skipErasedPages;
};

// The window's waits, with generous margins everywhere.
inline constexpr FlashTiming kWindowTiming{{50, 50, 150}, 10, 10, 100, 10, 5, 500, false};
// The chip's own waits with a margin (chip erase 9, page write 4.5, 20 in
// reset), and no pauses the chip does not ask for.
inline constexpr FlashTiming kFastTiming{{1, 1, 25}, 0, 10, 0, 5, 0, 0, true};

enum class FlashOutcome {
  Written,
  NoAnswer,      // no echo to Programming Enable: nothing erased
  WrongChip,     // the signature names no known part, or not the one expected: nothing erased
  TooLarge,      // the image reaches past the part's flash: nothing erased
  Busy,          // a polled part did not report ready within its time-out
  EraseFailed,   // a page the image leaves erased still holds old bytes
  VerifyFailed,  // a page of the image reads back different
  LostContact,   // the chip stopped answering partway (its signature is gone)
  Stopped,       // stopped on request between pages
};

struct FlashResult {
  FlashOutcome outcome = FlashOutcome::NoAnswer;
  int pages = 0;               // pages covered (written or left erased)
  int pagesSkipped = 0;        // erased pages neither loaded nor written
  // For Stopped: where the write was when it stopped, and how many pages it
  // had written (or, when checking, checked) by then. For Busy: the pages
  // written before the one the chip stayed busy after (pages is 0 when it
  // stayed busy after the erase).
  enum class StopPoint { BeforeErase, Writing, Checking } stoppedAt = StopPoint::Writing;
  int pagesDone = 0;
  int badAddress = -1;         // first byte that read back wrong
  uint8_t expected = 0, actual = 0;
  int highestAddress = -1;             // of the image, for TooLarge
  std::array<uint8_t, 3> signature{};  // as read, once the chip answered; again for LostContact
  ChipPart chip;                       // what the signature named
  int pageBytes = 64;                  // the part's
};

// Writes the image up to its highest address into the chip and checks it:
// every page that holds data is read back whole; of the pages the image
// leaves erased a few bytes each, enough to see an erase that did not take.
FlashResult FlashWrite(IspJob& job, const FlashImage& image, const IspReport& report,
                       const FlashTiming& timing = kWindowTiming);

// Reads a HEX file for the Flash command. A file that stores no data is
// refused as well (writing it would only erase the chip), with no image; its
// listing is still filled in. A file named *.eep is an EEPROM image (addresses from 0):
// it is refused unread, pointing to the EEPROM command.
HexLoad LoadForFlash(const std::string& path);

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
  FlashTiming timing = kWindowTiming;
};

enum class FlashCommandOutcome {
  Cancelled,
  FileRejected,
  NoAnswer,
  WrongChip,
  TooLarge,
  Busy,
  EraseFailed,
  VerifyFailed,
  LostContact,
  Stopped,
  Written,
};

struct FlashCommandResult {
  FlashCommandOutcome outcome = FlashCommandOutcome::Cancelled;
  std::string error;   // for FileRejected
  FlashResult write;   // for the outcomes after loading
};

// `image` is the caller's image of the last file taken: a file that is taken
// replaces it and is written, a refused one leaves it as it was. The job's
// page size starts at 32 words (the ATmega8's 64-byte page), then the
// detected part's.
FlashCommandResult RunFlashCommand(IspJob& job, const FlashCommandHooks& hooks, FlashImage* image);

}  // namespace korvane
