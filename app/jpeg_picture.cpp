// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/jpeg_picture.h"

#include <csetjmp>
// clang-format off
#include <cstdio>  // jpeglib.h uses FILE without including it
#include <jpeglib.h>
// clang-format on

namespace korvane {
namespace {

// libjpeg reports a fatal error by calling error_exit, whose default ends the
// process. This one jumps back into Decode instead.
struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JumpBack(j_common_ptr info) {
  auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
  (*info->err->format_message)(info, trap->message);
  std::longjmp(trap->jump, 1);
}

// Warnings are counted (num_warnings) but not printed.
void Silent(j_common_ptr) {}

// Everything the jump may cross lives in the caller's frame, so no local of
// this frame is read after a jump and no C++ object is skipped over.
bool Decode(jpeg_decompress_struct* info, ErrorTrap* trap, const uint8_t* data, size_t size,
            JpegPicture* out) {
  if (setjmp(trap->jump) != 0) {
    out->error = trap->message;
    return false;
  }
  jpeg_create_decompress(info);
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  jpeg_read_header(info, TRUE);
  if (info->image_width > kJpegMaxSide || info->image_height > kJpegMaxSide) {
    out->error = "Bild zu groß";  // untranslated: for tests, never shown
    return false;
  }
  info->out_color_space = JCS_RGB;
  jpeg_start_decompress(info);
  out->width = static_cast<int>(info->output_width);
  out->height = static_cast<int>(info->output_height);
  const size_t stride = static_cast<size_t>(out->width) * 3;
  out->rgb.assign(stride * static_cast<size_t>(out->height), 0);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = out->rgb.data() + stride * info->output_scanline;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  if (trap->manager.num_warnings != 0) {
    out->error = "Bilddaten beschädigt";  // untranslated: for tests, never shown
    return false;
  }
  return true;
}

}  // namespace

JpegPicture JpegDecode(const uint8_t* data, size_t size) {
  JpegPicture picture;
  if (data == nullptr || size == 0) {
    picture.error = "keine Bilddaten";  // untranslated: for tests, never shown
    return picture;
  }
  jpeg_decompress_struct info{};
  ErrorTrap trap{};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = JumpBack;
  trap.manager.output_message = Silent;
  const bool decoded = Decode(&info, &trap, data, size, &picture);
  jpeg_destroy_decompress(&info);
  if (!decoded) {
    picture.width = 0;
    picture.height = 0;
    picture.rgb.clear();
  }
  return picture;
}

}  // namespace korvane
