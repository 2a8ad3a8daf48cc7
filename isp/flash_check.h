// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the flash back against an image: whole pages where the image holds
// data, and a few bytes of the rest to tell whether an erase took. The flash
// writer, verify and erase all check the chip this one way.
#pragma once

#include <cstdint>

#include "image/hex.h"
#include "isp/isp_job.h"
#include "isp/report.h"
#include "parts/parts.h"

namespace korvane {

// The page layout of the part being checked.
struct FlashPages {
  int bytes = 64;  // per page
  int count = 0;   // in the part's flash
};

// Sets the job's page size from the part (within what a page load can
// address) and returns the layout that follows from it.
FlashPages PagesFor(IspJob& job, const Part& part);

// The first byte that read back otherwise than the image has it.
struct FlashDifference {
  int address = -1;
  uint8_t expected = 0, actual = 0;
};

// The image's byte at `address`; 0xFF (erased) past its end.
uint8_t ImageByte(const FlashImage& image, int address);

// Whether page `page` of the image holds only 0xFF.
bool PageIsErased(const FlashImage& image, const FlashPages& pages, int page);

// The pages the image needs up to its highest address.
int PagesUpTo(const FlashImage& image, const FlashPages& pages);

enum class CompareEnd { Same, Differs, Stopped };

struct FlashComparison {
  CompareEnd end = CompareEnd::Same;
  int pagesDone = 0;           // for Stopped: pages checked before the stop
  FlashDifference difference;  // for Differs
};

// Reads back every page below `pages` (not included) that holds data in the
// image, whole, a few neighbours to a run; ends at the first difference. The
// progress position climbs to `pages` as it goes; a stop request is heeded
// between runs. The chip must be in programming mode at the part's pace.
FlashComparison CompareWithImage(IspJob& job, const FlashImage& image, const FlashPages& layout,
                                 int pages, const IspReport& report);

// After a Chip Erase: reads the first word of the pages below `written` that
// the image leaves erased, of the pages beyond them, of a few spread over
// the flash and of the last. false with the first byte that is not 0xFF.
bool EraseTook(IspJob& job, const FlashImage& image, const FlashPages& layout, int written,
               FlashDifference* difference);

}  // namespace korvane
