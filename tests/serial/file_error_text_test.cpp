// SPDX-License-Identifier: GPL-3.0-or-later
// Failed file operations of the C runtime in our words: errno is the
// runtime's number on every system, so the same table holds on each.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "serial/serial.h"

namespace korvane {
namespace {

TEST(FileErrorText, givesTheReasonFirstAndTheRuntimesTextAfterIt) {
  struct Case {
    int error;
    const char* reason;
  };
  for (const Case c : {Case{EACCES, "keine Berechtigung"}, Case{EROFS, "keine Berechtigung"},
                       Case{ENOENT, "nicht vorhanden"}, Case{ENOTDIR, "nicht vorhanden"},
                       Case{EISDIR, "ist ein Ordner"}, Case{ENOSPC, "kein Platz mehr"},
                       Case{EIO, "Fehler des Systems"}}) {
    EXPECT_EQ(FileErrorText(c.error), std::string(c.reason) + " (" + std::strerror(c.error) + ")");
  }
  // A stream that failed without a number must not claim "success".
  EXPECT_EQ(FileErrorText(0), "Grund unbekannt");
}

}  // namespace
}  // namespace korvane
