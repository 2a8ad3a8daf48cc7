// SPDX-License-Identifier: GPL-3.0-or-later
// The flash image and the Intel HEX reading that fills it, with the listing
// the Flash page shows. A file is checked completely before anything of it
// is taken: a rejected file leaves the image as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parts/parts.h"

namespace korvane {

// Room for the largest known part's flash. Which part the chip is shows only
// once it is in programming mode: the writer refuses an image larger than
// that part's flash before it erases anything.
inline constexpr int kFlashImageSize = static_cast<int>(kLargestFlashBytes);
// A HEX file no real image comes near: 8 KB of flash take about 23 KB of
// HEX text, a 32 KB part's flash about 90 KB.
inline constexpr size_t kHexFileMaxBytes = 4 * 1024 * 1024;

// The image written into the chip: 0xFF where no record set a byte.
const std::array<uint8_t, kFlashImageSize>& FlashImage();
// The highest image address a data byte of the current file was stored at;
// 0 after a load that stored nothing.
uint16_t HighestAddress();

// The value of the first two characters of text as hexadecimal digits
// (upper or lower case). A character that is no hex digit, or one missing
// because text is shorter, counts as digit 0: "G1" gives 0x01, "A" 0xA0.
// The loader checks every character before it converts.
uint8_t HexPairToByte(std::string_view text);
// Two upper-case hexadecimal digits for 0..255; only the low 8 bits of
// value count.
std::string ByteToHex(int value);

struct HexLoad {
  bool ok = false;
  int errorLine = 0;           // 1-based line of the file, 0 when not line-bound
  std::string error;           // current language, with the line: "Zeile 12: Prüfsumme falsch"
  // Data bytes in the file's data records; 0 for a file that holds only an
  // end record, or only address and start records besides it.
  int dataBytes = 0;
  std::vector<std::string> listing;  // the listing as the Flash page shows it
};

// Reads Intel HEX text up to its end record; what follows that record is
// not looked at. Lines may end in CR LF, LF or CR. On success FlashImage and
// HighestAddress hold the file and `listing` its listing; on failure neither
// changes and `listing` is empty. A missing end record is an error of the
// whole file (errorLine 0). A record that gives an address another byte than
// an earlier record did is an error of its line; the same byte again is not.
HexLoad HexLoadText(std::string_view text);
// The same for a file, which must be a regular file of at most
// kHexFileMaxBytes; anything else, or a file that does not open, is an error
// of the whole file. A FIFO or a device is refused without being opened.
HexLoad HexLoadFile(const std::string& path);

// An image for another memory (the EEPROM), read from Intel HEX without
// touching FlashImage: `bytes` gets one entry per address from 0 up to the
// highest one set, -1 where no record set a byte. Addresses from `limitBytes`
// on are an error of their line; the other checks are the flash loader's.
HexLoad HexLoadMemoryFile(const std::string& path, size_t limitBytes, std::vector<int>* bytes);
HexLoad HexLoadMemoryText(std::string_view text, size_t limitBytes, std::vector<int>* bytes);

// Back to the start-up state: image all zeros, HighestAddress 0.
void ImageResetForTest();

}  // namespace korvane
