// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli's texts in a Windows console, whose code page (437, 850) is
// not UTF-8: they must arrive there as the characters they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/output.h"
#include "tests/support/console_win32.h"

namespace korvane::cli {
namespace {

TEST(ConsoleOutput, umlautsArriveAsCharactersWhateverTheCodePage) {
  if (!testing::HaveConsole()) {
    testing::RunThisTestInAConsole();
    return;
  }
  struct Case {
    const char* what;
    std::string text;
    std::wstring shown;
    bool onlyInCodePage1252 = false;
  };
  const Case cases[] = {
      {"umlauts and a dash", "Prüfung fehlgeschlagen – ü ö ä ß",
       L"Pr\u00fcfung fehlgeschlagen \u2013 \u00fc \u00f6 \u00e4 \u00df"},
      {"a bar redrawn over itself", "Schreiben  [###]\rPrüfen     [#..]", L"Pr\u00fcfen     [#..]"},
      // Ours in UTF-8, the user's folder as the system gave it (Windows-1252).
      {"a path in the system's code page", "für C:\\J\xFCrgen", L"f\u00fcr C:\\J\u00fcrgen", true},
  };
  for (const Case& c : cases) {
    if (c.onlyInCodePage1252 && GetACP() != 1252) continue;
    const HANDLE buffer = testing::NewScreenBuffer();
    ASSERT_NE(buffer, INVALID_HANDLE_VALUE);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(buffer), _O_WRONLY | _O_TEXT);
    ASSERT_GE(fd, 0);
    std::FILE* console = _fdopen(fd, "wt");
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(IsTerminal(console)) << c.what;
    EXPECT_TRUE(WriteText(console, c.text)) << c.what;
    EXPECT_EQ(testing::ScreenRows(buffer), std::vector<std::wstring>{c.shown}) << c.what;
    std::fclose(console);  // and with it the buffer
  }
}

}  // namespace
}  // namespace korvane::cli
