// SPDX-License-Identifier: GPL-3.0-or-later
#include "isp/flash_check.h"

#include <algorithm>
#include <vector>

#include "isp/chip_reader.h"
#include "isp/spi.h"

namespace korvane {
namespace {

// Reads these bytes back as one run that ends at the first difference;
// false with the difference kept.
bool ReadBack(IspJob& job, const FlashImage& image, const std::vector<int>& addresses,
              FlashDifference* difference) {
  SpiRun run(job);
  for (int address : addresses) AddFlashRead(run, address, ImageByte(image, address));
  run.Run();
  for (int i = 0; i < run.Reads(); ++i) {
    const int address = addresses[static_cast<size_t>(i)];
    const uint8_t got = run.Answer(i);
    if (got == ImageByte(image, address)) continue;
    difference->address = address;
    difference->expected = ImageByte(image, address);
    difference->actual = got;
    return false;
  }
  return true;
}

// The check reads this many bytes per run at most, whole pages: a backend
// that keeps transfers in flight (the FT232R) hides one run's start and end
// behind the other reads, while a stop request still waits at most that long.
constexpr int kCheckRunBytes = 128;

// The pages from `first` up to `end` (not included) read back as one run.
bool ReadPagesBack(IspJob& job, const FlashImage& image, const FlashPages& layout, int first,
                   int end, FlashDifference* difference) {
  std::vector<int> addresses;
  for (int page = first; page < end; ++page)
    for (int offset = 0; offset < layout.bytes; ++offset)
      addresses.push_back(page * layout.bytes + offset);
  return ReadBack(job, image, addresses, difference);
}

bool PageIsChecked(const FlashImage& image, const FlashPages& layout, int page, int pages) {
  return page < pages && !PageIsErased(image, layout, page);
}

// The pages a whole read skips are erased pages of the image and the pages
// beyond it. An erase that did not take leaves old code there, and code
// rarely begins a page with an erased word: the first word of a page shows
// it at a thirty-second of a full read.
constexpr int kEraseSample[] = {0, 1};
// Chip Erase acts on the whole array at once, so a few pages tell whether it
// took: the pages beside the image's (where an old program longer than the
// new one goes on), the last (where a boot loader sits) and this many spread
// evenly over the flash.
constexpr int kSpreadSamples = 8;

}  // namespace

uint8_t ImageByte(const FlashImage& image, int address) {
  return address < kFlashImageSize ? image[static_cast<size_t>(address)] : 0xFF;
}

FlashPages PagesFor(IspJob& job, const Part& part) {
  job.pageWords = std::clamp(static_cast<int>(part.flashPageWords), 1,
                             static_cast<int>(kLargestFlashPageWords));
  return FlashPages{2 * job.pageWords, static_cast<int>(part.flashBytes) / (2 * job.pageWords)};
}

bool PageIsErased(const FlashImage& image, const FlashPages& pages, int page) {
  for (int offset = 0; offset < pages.bytes; ++offset)
    if (ImageByte(image, page * pages.bytes + offset) != 0xFF) return false;
  return true;
}

int PagesUpTo(const FlashImage& image, const FlashPages& pages) {
  return image.HighestAddress() / pages.bytes + 1;
}

FlashComparison CompareWithImage(IspJob& job, const FlashImage& image, const FlashPages& layout,
                                 int pages, const IspReport& report) {
  FlashComparison comparison;
  const int pagesPerRun = std::max(1, kCheckRunBytes / layout.bytes);
  for (int page = 0; page < pages;) {
    if (report.StopRequested()) {
      comparison.end = CompareEnd::Stopped;
      comparison.pagesDone = page;
      return comparison;
    }
    // Consecutive pages of the image go together; an erased one is not read.
    int end = page;
    while (end < pages && end - page < pagesPerRun && PageIsChecked(image, layout, end, pages))
      ++end;
    if (end > page && !ReadPagesBack(job, image, layout, page, end, &comparison.difference)) {
      comparison.end = CompareEnd::Differs;
      return comparison;
    }
    if (end == page) ++end;
    for (; page < end; ++page) report.ProgressPosition(page + 1);
  }
  return comparison;
}

bool EraseTook(IspJob& job, const FlashImage& image, const FlashPages& layout, int written,
               FlashDifference* difference) {
  std::vector<bool> sampled(static_cast<size_t>(layout.count), false);
  const auto sample = [&](int page) {
    if (page >= 0 && page < layout.count && !PageIsChecked(image, layout, page, written))
      sampled[static_cast<size_t>(page)] = true;
  };
  for (int page = 0; page < layout.count; ++page) {
    if (!PageIsChecked(image, layout, page, written)) continue;
    sample(page - 1);
    sample(page + 1);
  }
  const int step = std::max(1, layout.count / kSpreadSamples);
  for (int page = 0; page < layout.count; page += step) sample(page);
  sample(layout.count - 1);
  std::vector<int> addresses;
  for (int page = 0; page < layout.count; ++page) {
    if (!sampled[static_cast<size_t>(page)]) continue;
    for (int offset : kEraseSample) addresses.push_back(page * layout.bytes + offset);
  }
  return ReadBack(job, image, addresses, difference);
}

}  // namespace korvane
