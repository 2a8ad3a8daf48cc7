// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/flash_writer.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "image/hex.h"
#include "isp/chip_reader.h"
#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/ready_wait.h"
#include "isp/spi.h"
#include "serial/serial.h"

namespace korvane {
namespace {

// The detected part's page, for the write in progress.
struct Pages {
  int bytes;  // per page
  int count;  // in the part's flash
};

uint8_t ImageByte(const FlashImage& image, int address) {
  return address < kFlashImageSize ? image[static_cast<size_t>(address)] : 0xFF;
}

bool PageIsErased(const FlashImage& image, const Pages& pages, int page) {
  for (int offset = 0; offset < pages.bytes; ++offset)
    if (ImageByte(image, page * pages.bytes + offset) != 0xFF) return false;
  return true;
}

// A page's loads and its Write Page go out as one run, followed by the
// page's wait when it is a fixed one (waitMs > 0).
void WritePage(IspJob& job, const FlashImage& image, const Pages& pages, int page, double waitMs) {
  const int base = page * pages.bytes;
  SpiRun run(job);
  for (int i = 0; i < job.pageWords; ++i) {
    const auto word = static_cast<uint8_t>(i);
    run.Instruction(kLoadPageLow, 0x00, word, ImageByte(image, base + 2 * i));
    run.Instruction(kLoadPageHigh, 0x00, word, ImageByte(image, base + 2 * i + 1));
  }
  const int wordAddress = page * pages.bytes / 2;
  run.Instruction(kWritePage, static_cast<uint8_t>(wordAddress >> 8),
                  static_cast<uint8_t>(wordAddress & 0xFF), 0x00);
  if (waitMs > 0.0) run.Wait(waitMs);
  run.Run();
}

// Reads these bytes back as one run that ends at the first difference;
// false with the difference kept in result.
bool ReadBack(IspJob& job, const FlashImage& image, const std::vector<int>& addresses,
              FlashResult* result) {
  SpiRun run(job);
  for (int address : addresses) AddFlashRead(run, address, ImageByte(image, address));
  run.Run();
  for (int i = 0; i < run.Reads(); ++i) {
    const int address = addresses[static_cast<size_t>(i)];
    const uint8_t got = run.Answer(i);
    if (got == ImageByte(image, address)) continue;
    result->badAddress = address;
    result->expected = ImageByte(image, address);
    result->actual = got;
    return false;
  }
  return true;
}

// The verify reads this many bytes per run at most, whole pages: a backend
// that keeps transfers in flight (the FT232R) hides one run's start and end
// behind the other reads, while a stop request still waits at most that long.
constexpr int kVerifyRunBytes = 128;

// The pages from `first` up to `end` (not included) read back as one run.
bool VerifyPages(IspJob& job, const FlashImage& image, const Pages& pages, int first, int end,
                 FlashResult* result) {
  std::vector<int> addresses;
  for (int page = first; page < end; ++page)
    for (int offset = 0; offset < pages.bytes; ++offset)
      addresses.push_back(page * pages.bytes + offset);
  return ReadBack(job, image, addresses, result);
}

// The pages the verify does not read are erased pages of the image and the
// pages beyond it. An erase that did not take leaves old code there, and
// code rarely begins a page with an erased word: the first word of a page
// shows it at a thirty-second of a full read.
constexpr int kEraseSample[] = {0, 1};
// Chip Erase acts on the whole array at once, so a few pages tell whether it
// took: the pages beside the image's (where an old program longer than the
// new one goes on), the last (where a boot loader sits) and this many spread
// evenly over the flash.
constexpr int kSpreadSamples = 8;

bool PageIsVerified(const FlashImage& image, const Pages& pages, int page, int written) {
  return page < written && !PageIsErased(image, pages, page);
}

bool EraseTook(IspJob& job, const FlashImage& image, const Pages& pages, int written,
               FlashResult* result) {
  std::vector<bool> sampled(static_cast<size_t>(pages.count), false);
  const auto sample = [&](int page) {
    if (page >= 0 && page < pages.count && !PageIsVerified(image, pages, page, written))
      sampled[static_cast<size_t>(page)] = true;
  };
  for (int page = 0; page < pages.count; ++page) {
    if (!PageIsVerified(image, pages, page, written)) continue;
    sample(page - 1);
    sample(page + 1);
  }
  const int step = std::max(1, pages.count / kSpreadSamples);
  for (int page = 0; page < pages.count; page += step) sample(page);
  sample(pages.count - 1);
  std::vector<int> addresses;
  for (int page = 0; page < pages.count; ++page) {
    if (!sampled[static_cast<size_t>(page)]) continue;
    for (int offset : kEraseSample) addresses.push_back(page * pages.bytes + offset);
  }
  return ReadBack(job, image, addresses, result);
}

// Lets the target run with SCK and MOSI low.
void Release(IspJob& job, const IspReport& report, const FlashTiming& timing) {
  LeaveProgramming(job);
  job.ClockDelay(timing.finalMs);
  job.LineRts(true);
  report.ProgressPosition(0);
}

}  // namespace

FlashResult FlashWrite(IspJob& job, const FlashImage& image, const IspReport& report,
                       const FlashTiming& timing) {
  FlashResult result;
  report.ProcessEvents();
  EnterReset(job, timing.reset);

  SpiSend(job, kProgrammingEnable1);
  SpiSend(job, kProgrammingEnable2);
  SpiExchange(job, 0x00);
  if (job.lastSpiByte != kProgrammingEnableEcho) {
    report.Status(Tr(kFlashFailed));
    result.outcome = FlashOutcome::NoAnswer;
    Release(job, report, timing);
    return result;
  }
  report.Status(kFlashBusy);
  report.ProcessEvents();
  SpiSend(job, 0x00);
  job.ClockDelay(timing.enableMs);

  const auto stopBeforeErase = [&](FlashOutcome outcome) {
    report.Status(Tr(kFlashFailed));
    result.outcome = outcome;
    Release(job, report, timing);
    return result;
  };

  // Another chip echoes the same way but has other sizes and fuses.
  result.chip = IdentifyChip(job);
  result.signature = result.chip.signature;
  if (result.chip.check != PartCheck::Known) return stopBeforeErase(FlashOutcome::WrongChip);
  const Part& part = *result.chip.part;
  // Bytes past the flash would wrap around inside the chip onto the start.
  if (image.HighestAddress() >= part.flashBytes) {
    result.highestAddress = image.HighestAddress();
    return stopBeforeErase(FlashOutcome::TooLarge);
  }

  // Asked to stop before anything was changed: the chip stays as it was.
  if (report.StopRequested()) {
    result.stoppedAt = FlashResult::StopPoint::BeforeErase;
    return stopBeforeErase(FlashOutcome::Stopped);
  }
  ClockFromFuses(job, part, timing.reset);

  job.pageWords = std::clamp(static_cast<int>(part.flashPageWords), 1,
                             static_cast<int>(kLargestFlashPageWords));
  const Pages pages{2 * job.pageWords, static_cast<int>(part.flashBytes) / (2 * job.pageWords)};
  result.pageBytes = pages.bytes;
  ReadyWait ready(job, part);

  const auto fail = [&](FlashOutcome outcome) {
    // A chip that no longer answers reads back as zeros or ones everywhere,
    // which would pass for a bad erase or write: ask it who it is again.
    // (A busy one ignores the question; it has answered for itself.)
    if (outcome != FlashOutcome::Stopped && outcome != FlashOutcome::Busy) {
      result.signature = ReadSignature(job);
      if (result.signature != result.chip.signature) outcome = FlashOutcome::LostContact;
    }
    report.Status(Tr(kFlashFailed));
    result.outcome = outcome;
    Release(job, report, timing);
    return result;
  };

  SpiSendInstruction(job, kChipErase1, kChipErase2, 0x00, 0x00);
  if (!ready.After(part.waits.eraseUs, timing.eraseMs)) return fail(FlashOutcome::Busy);

  const int written = image.HighestAddress() / pages.bytes + 1;
  if (timing.pauseMs > 0) job.ClockSleep(timing.pauseMs);
  report.ProgressMaximum(written);
  result.pages = written;

  for (int page = 0; page < written; ++page) {
    if (report.StopRequested()) {
      result.pagesDone = page;
      return fail(FlashOutcome::Stopped);
    }
    if (timing.skipErasedPages && PageIsErased(image, pages, page)) {
      ++result.pagesSkipped;
    } else {
      const bool waitInRun = !ready.Polls();
      WritePage(job, image, pages, page, waitInRun ? timing.pageMs : 0.0);
      if (!waitInRun && !ready.After(part.waits.flashUs, timing.pageMs)) {
        result.pagesDone = page;
        return fail(FlashOutcome::Busy);
      }
    }
    report.ProgressPosition(page + 1);
  }

  if (!EraseTook(job, image, pages, written, &result)) return fail(FlashOutcome::EraseFailed);
  // A write that fails inside the chip only shows when the page is read back.
  report.ProgressPosition(0);
  const int pagesPerRun = std::max(1, kVerifyRunBytes / pages.bytes);
  for (int page = 0; page < written;) {
    if (report.StopRequested()) {
      result.pagesDone = page;
      result.stoppedAt = FlashResult::StopPoint::Checking;
      return fail(FlashOutcome::Stopped);
    }
    // Consecutive pages of the image go together; an erased one is not read.
    int end = page;
    while (end < written && end - page < pagesPerRun && PageIsVerified(image, pages, end, written))
      ++end;
    if (end > page && !VerifyPages(job, image, pages, page, end, &result))
      return fail(FlashOutcome::VerifyFailed);
    if (end == page) ++end;
    for (; page < end; ++page) report.ProgressPosition(page + 1);
  }

  LeaveProgramming(job);
  job.ClockDelay(timing.releaseMs);
  job.Purge();
  report.Status(Tr(kFlashOk));
  result.outcome = FlashOutcome::Written;
  Release(job, report, timing);
  return result;
}

namespace {

bool NamedAsEeprom(const std::string& path) {
  constexpr std::string_view kEeprom = ".eep";
  if (path.size() < kEeprom.size()) return false;
  return std::equal(
      kEeprom.begin(), kEeprom.end(), path.end() - kEeprom.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

HexLoad LoadForFlash(const std::string& path) {
  // Toolchains write the EEPROM's image under this name, with addresses
  // from 0: taken as flash it would replace the program.
  if (NamedAsEeprom(path)) {
    HexLoad refused;
    refused.error = Format(Tr("%1: ein EEPROM-Abbild (.eep), kein Programm für den Flash; "
                              "schreiben mit korvane-cli eeprom write"),
                           path);
    return refused;
  }
  HexLoad load = HexLoadFile(path);
  if (load.ok && load.dataBytes == 0) {
    load.ok = false;
    load.image.reset();
    load.error = Tr("Datei enthält keine Daten (nur Adress- oder Endsätze): nichts zu schreiben");
  }
  return load;
}

FlashCommandResult RunFlashCommand(IspJob& job, const FlashCommandHooks& hooks, FlashImage* image) {
  FlashCommandResult result;
  job.ClockStart();
  job.pageWords = 32;
  if (hooks.beforeDialog) hooks.beforeDialog();

  const std::optional<std::string> path =
      hooks.chooseFile ? hooks.chooseFile("*.hex") : std::nullopt;
  if (!path) return result;  // cancelled: nothing touched

  HexLoad load = LoadForFlash(*path);
  if (!load.listing.empty() && hooks.showListing) hooks.showListing(load.listing);
  if (!load.ok) {
    result.outcome = FlashCommandOutcome::FileRejected;
    result.error = load.error;
    if (hooks.showError) hooks.showError(load.error);
    return result;
  }

  *image = *load.image;
  result.write = FlashWrite(job, *image, hooks.report, hooks.timing);
  switch (result.write.outcome) {
    case FlashOutcome::Written: result.outcome = FlashCommandOutcome::Written; break;
    case FlashOutcome::NoAnswer: result.outcome = FlashCommandOutcome::NoAnswer; break;
    case FlashOutcome::WrongChip: result.outcome = FlashCommandOutcome::WrongChip; break;
    case FlashOutcome::TooLarge: result.outcome = FlashCommandOutcome::TooLarge; break;
    case FlashOutcome::Busy: result.outcome = FlashCommandOutcome::Busy; break;
    case FlashOutcome::EraseFailed: result.outcome = FlashCommandOutcome::EraseFailed; break;
    case FlashOutcome::VerifyFailed: result.outcome = FlashCommandOutcome::VerifyFailed; break;
    case FlashOutcome::LostContact: result.outcome = FlashCommandOutcome::LostContact; break;
    case FlashOutcome::Stopped: result.outcome = FlashCommandOutcome::Stopped; break;
  }
  return result;
}

}  // namespace korvane
