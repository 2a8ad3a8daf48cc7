// SPDX-License-Identifier: GPL-3.0-or-later
// What korvane-cli writes into a pipe or a file: the UTF-8 bytes as they
// are, in the order they were written, on every system.
#include "cli/output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/pipe.h"

namespace korvane::cli {
namespace {

TEST(Output, pipeGetsTheUtf8BytesUnchanged) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"umlauts and a dash", "Prüfung fehlgeschlagen – ü ö ä ß\n"},
      {"lines, and a bar redrawn", "Schreiben: 1/8 Seiten\nPrüfen: 8/8 Seiten\n\r[###...]  1/3"},
      // A path as the system handed it over, in its own code page.
      {"a byte that is no UTF-8", "Zustand in C:\\Users\\J\xFCrgen\\sim.bin\n"},
  };
  for (const Case& c : cases) {
    testing::Pipe pipe;
    ASSERT_NE(pipe.writer(), nullptr);
    EXPECT_FALSE(IsTerminal(pipe.writer())) << c.what;
    EXPECT_TRUE(WriteText(pipe.writer(), c.text)) << c.what;
    EXPECT_EQ(pipe.CloseAndRead(), c.text) << c.what;
  }
}

TEST(Output, followsWhatTheStreamStillHeld) {
  testing::Pipe pipe;
  ASSERT_NE(pipe.writer(), nullptr);
  std::fputs("vorher, ", pipe.writer());  // buffered by the C runtime
  EXPECT_TRUE(WriteText(pipe.writer(), "danach\n"));
  EXPECT_EQ(pipe.CloseAndRead(), "vorher, danach\n");

  const std::string path = ::testing::TempDir() + "korvane-output-test.txt";
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(IsTerminal(file));
  std::fclose(file);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace korvane::cli
