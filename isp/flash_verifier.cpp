// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/flash_verifier.h"

#include "isp/chip_reader.h"
#include "isp/instructions.h"
#include "isp/programming_mode.h"
#include "isp/spi.h"

namespace korvane {
namespace {

// Compares a chip's flash with an image and reports how the comparison ended. VerifyFlash enters
// programming mode, lets CompareInStep do the steps, and leaves the mode whichever step returned.
// IdentifyChip has to come first, since the size check, the clock and the page layout all need the
// part it finds. CompareWithImage then does the reading, and its end is turned into the outcome.
VerifyOutcome CompareInStep(IspJob& job, const FlashImage& image, const IspReport& report,
                            VerifyResult* result) {
  result->chip = IdentifyChip(job);
  result->signature = result->chip.signature;
  if (job.portFailed) return VerifyOutcome::Lost;
  if (result->chip.check != PartCheck::Known) return VerifyOutcome::WrongChip;
  const Part& part = *result->chip.part;
  if (image.HighestAddress() >= part.flashBytes) {
    result->highestAddress = image.HighestAddress();
    return VerifyOutcome::TooLarge;
  }
  // A locked chip reads as erased: every page would differ for no reason.
  result->lockBits = static_cast<uint8_t>(SpiReadInstruction(job, kReadLock1, kReadLock2, 0x00));
  if (LockForbidsReading(result->lockBits)) return VerifyOutcome::Locked;
  ClockFromFuses(job, part);

  const FlashPages layout = PagesFor(job, part);
  result->pageBytes = layout.bytes;
  // Counted from page 0: with 64-byte pages and a highest address of 130, that is 3 pages.
  result->pages = PagesUpTo(image, layout);
  // Counts only pages holding data, since CompareWithImage skips the erased ones.
  for (int page = 0; page < result->pages; ++page)
    result->pagesRead += PageIsErased(image, layout, page) ? 0 : 1;
  report.ProgressMaximum(result->pages);
  const FlashComparison comparison = CompareWithImage(job, image, layout, result->pages, report);
  // Checked before the comparison is believed, because bytes from a failed port say nothing about
  // the flash.
  if (job.portFailed) return VerifyOutcome::Lost;
  switch (comparison.end) {
    case CompareEnd::Same:
      return VerifyOutcome::Same;
    case CompareEnd::Stopped:
      result->pagesDone = comparison.pagesDone;
      return VerifyOutcome::Stopped;
    case CompareEnd::Differs:
      break;
  }
  result->difference = comparison.difference;
  // A chip that stopped answering reads as zeros or ones everywhere, which
  // would pass for a real difference.
  result->signature = ReadSignature(job);
  // The first signature stays in result->chip, so the second can be held against it; a mismatch
  // means contact was lost, and the difference is not reported as Differs.
  return result->signature == result->chip.signature ? VerifyOutcome::Differs : VerifyOutcome::Lost;
}

}  // namespace

VerifyResult VerifyFlash(IspJob& job, const FlashImage& image, const IspReport& report) {
  VerifyResult result;
  if (EnterProgramming(job)) result.outcome = CompareInStep(job, image, report, &result);
  LeaveProgramming(job);
  report.ProgressPosition(0);
  return result;
}

}  // namespace korvane
