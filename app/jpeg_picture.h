// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding the Start page's picture, which the program carries as a JPEG.
// A damaged or foreign file gives an empty picture and a reason; the decoder
// never ends the process and never prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

struct JpegPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height pixels, 3 bytes each, rows top down
  std::string error;         // empty when decoded

  bool Ok() const { return error.empty(); }
};

// Larger pictures are refused before anything is allocated for them.
inline constexpr int kJpegMaxSide = 4096;

// Decodes a whole JPEG held in memory into 8-bit RGB. A file that libjpeg
// could decode only with warnings (cut short, damaged data) counts as bad.
JpegPicture JpegDecode(const uint8_t* data, size_t size);

}  // namespace korvane
