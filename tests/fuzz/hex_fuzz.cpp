// SPDX-License-Identifier: GPL-3.0-or-later
// The HEX loader on arbitrary text. Besides the sanitizers' findings it
// checks what a caller relies on: a refused text gives no image, and an
// accepted image, written out again and reloaded, comes back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "image/hex.h"
#include "image/hex_writer.h"

namespace korvane {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "hex_fuzz: %s\n", what.c_str());
  std::abort();
}

// The same text with every record's checksum made to fit, so that the
// fuzzer's changes to a record reach the checks behind the checksum.
std::string WithChecksumsFitted(std::string_view text) {
  std::string fitted(text);
  size_t start = 0;
  while (start < fitted.size()) {
    size_t end = fitted.find_first_of("\r\n", start);
    if (end == std::string::npos) end = fitted.size();
    size_t last = end;
    while (last > start && (fitted[last - 1] == ' ' || fitted[last - 1] == '\t')) --last;
    const size_t length = last - start;
    if (length >= 3 && fitted[start] == ':' && length % 2 == 1) {
      int sum = 0;
      for (size_t i = start + 1; i + 2 < last; i += 2)
        sum += HexPairToByte(std::string_view(fitted).substr(i, 2));
      const std::string checksum = ByteToHex(-sum);
      fitted[last - 2] = checksum[0];
      fitted[last - 1] = checksum[1];
    }
    start = end + 1;
  }
  return fitted;
}

void CheckRefusal(const HexLoad& load) {
  if (load.error.empty()) Fail("refused without a message");
  if (!load.listing.empty()) Fail("refused, but with a listing");
  if (load.dataBytes != 0) Fail("refused, but with data bytes");
  if (load.image) Fail("refused, but with an image: " + load.error);
}

void CheckRoundTrip(const HexLoad& load) {
  if (!load.error.empty() || load.errorLine != 0) Fail("accepted with an error: " + load.error);
  if (load.listing.empty()) Fail("accepted without a listing");
  if (!load.image) Fail("accepted without an image");
  const FlashImage::Bytes& image = load.image->Data();
  const uint16_t highest = load.image->HighestAddress();
  if (highest >= kFlashImageSize) Fail("highest address beyond the flash");
  const auto stored =
      std::count_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; });
  if (load.dataBytes < stored) Fail("fewer data bytes than bytes in the image");

  const std::vector<uint8_t> bytes(image.begin(), image.begin() + highest + 1);
  const std::string text = HexWriteText(bytes);
  const HexLoad again = HexLoadText(text);
  if (!again.ok || !again.image) Fail("written text refused: " + again.error + "\n" + text);
  if (again.image->Data() != image) Fail("image differs after writing and reloading\n" + text);
  // The writer leaves out records that are all 0xFF, so trailing stored 0xFF
  // bytes may not come back: the highest address may fall back to the last
  // byte that is not 0xFF, no further.
  const size_t kept = TrimErased(bytes);
  const size_t lowest = kept == 0 ? 0 : kept - 1;
  const uint16_t reloaded = again.image->HighestAddress();
  if (reloaded > highest || reloaded < lowest)
    Fail("highest address " + std::to_string(reloaded) + " after reloading, was " +
         std::to_string(highest));
}

// The loader for the EEPROM reads the same text into its own bytes: the same
// verdict as the flash loader's within the flash's bound, and within a
// smaller one exactly when nothing lies at or above it.
void CheckMemoryLoad(std::string_view text, const HexLoad& flash) {
  const FlashImage image = flash.image.value_or(FlashImage());
  const uint16_t highest = image.HighestAddress();
  std::vector<int> bytes{-2};
  const HexLoad whole = HexLoadMemoryText(text, kFlashImageSize, &bytes);
  if (whole.image) Fail("memory load made a flash image");
  // The bound's own message names the memory; every other one is the same.
  const bool outside = flash.error.find("außerhalb des Flash") != std::string::npos;
  if (whole.ok != flash.ok || whole.errorLine != flash.errorLine ||
      (!outside && whole.error != flash.error))
    Fail("memory load disagrees: " + whole.error + " / " + flash.error);
  if (!whole.ok) {
    if (bytes != std::vector<int>{-2}) Fail("refused memory load changed its bytes");
    return;
  }
  const bool any = std::any_of(bytes.begin(), bytes.end(), [](int b) { return b >= 0; });
  if (any && (bytes.size() != size_t{highest} + 1 || bytes.back() < 0))
    Fail("memory bytes do not end at the highest address");
  for (size_t at = 0; at < bytes.size(); ++at)
    if (bytes[at] >= 0 && bytes[at] != image[at]) Fail("memory byte differs from the image");

  constexpr size_t kSmall = 1024;
  std::vector<int> small;
  const HexLoad bounded = HexLoadMemoryText(text, kSmall, &small);
  if (bounded.ok != (!any || highest < kSmall))
    Fail("bound of " + std::to_string(kSmall) + " misjudged: " + bounded.error);
}

void LoadAndCheck(std::string_view text) {
  const HexLoad load = HexLoadText(text);
  if (load.ok) {
    CheckRoundTrip(load);
  } else {
    CheckRefusal(load);
  }
  CheckMemoryLoad(text, load);
}

}  // namespace
}  // namespace korvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  korvane::LoadAndCheck(text);
  const std::string fitted = korvane::WithChecksumsFitted(text);
  if (fitted != text) korvane::LoadAndCheck(fitted);
  return 0;
}
