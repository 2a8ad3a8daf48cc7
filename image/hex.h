// SPDX-License-Identifier: GPL-3.0-or-later
// The flash image and the Intel HEX reading that makes one, with the listing
// the Flash page shows. A file is checked completely before an image is made
// of it: a rejected file gives the caller nothing to replace its own with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

struct HexLoad;

// One file's image of the flash, as it is written into the chip: 0xFF where
// no record set a byte. Only the loader below makes one from a file, so the
// highest address always belongs to the bytes beside it.
class FlashImage {
 public:
  using Bytes = std::array<uint8_t, kFlashImageSize>;

  // Erased everywhere, highest address 0: what a file that stores nothing
  // leaves.
  FlashImage() { bytes_.fill(0xFF); }

  const Bytes& Data() const { return bytes_; }
  uint8_t operator[](size_t address) const { return bytes_[address]; }
  // The highest image address a data byte of the file was stored at; 0 for
  // a file that stored nothing.
  uint16_t HighestAddress() const { return highestAddress_; }

  bool operator==(const FlashImage&) const = default;

 private:
  friend HexLoad HexLoadText(std::string_view text);

  Bytes bytes_;
  uint16_t highestAddress_ = 0;
};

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
  // What a flash file makes, for a load that passed; never for another
  // memory's.
  std::optional<FlashImage> image;
};

// Reads Intel HEX text up to its end record; what follows that record is
// not looked at. Lines may end in CR LF, LF or CR. On success `image` holds
// the file and `listing` its listing; on failure both are empty, and nothing
// else is touched either way. A missing end record is an error of the
// whole file (errorLine 0). A record that gives an address another byte than
// an earlier record did is an error of its line; the same byte again is not.
HexLoad HexLoadText(std::string_view text);
// The same for a file, which must be a regular file of at most
// kHexFileMaxBytes; anything else, or a file that does not open, is an error
// of the whole file. A FIFO or a device is refused without being opened.
HexLoad HexLoadFile(const std::string& path);

// An image for another memory (the EEPROM), read from Intel HEX: `bytes`
// gets one entry per address from 0 up to the highest one set, -1 where no
// record set a byte. Addresses from `limitBytes` on are an error of their
// line; the other checks are the flash loader's.
HexLoad HexLoadMemoryFile(const std::string& path, size_t limitBytes, std::vector<int>* bytes);
HexLoad HexLoadMemoryText(std::string_view text, size_t limitBytes, std::vector<int>* bytes);

}  // namespace korvane
