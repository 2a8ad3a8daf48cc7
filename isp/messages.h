// SPDX-License-Identifier: GPL-3.0-or-later
// Why a programming job did not do what was asked, in the words both front
// ends show (German, or the language chosen with SetLanguage): the command
// line after its name, the window in a message box after its status field's
// "Fehler".
#pragma once

#include <cstdint>
#include <string>

#include "isp/chip_reader.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"

namespace korvane {

// "1 Seite", "2 Seiten": a count to put into a sentence.
std::string PagesText(int pages);
// The chip did not echo Programming Enable.
std::string NoAnswerText();
// Empty for a written and verified image.
std::string FlashFailureText(const FlashResult& result);
// Empty when the fuses were written and read back; `high` and `low` are the
// values that were meant.
std::string FuseFailureText(const FuseWriteResult& result, int high, int low);
// What lock bits that refuse fuse writes add to FuseFailureText; empty when
// they do not.
std::string LockedFusesText(uint8_t lockBits);
// Empty for a chip that was read; a lost connection is told with how the
// job's port failed.
std::string ReadFailureText(const IspJob& job, const FlashContents& contents);

}  // namespace korvane
