// SPDX-License-Identifier: GPL-3.0-or-later
// Which paths HexLoadFile reads at all: regular files up to the size bound.
// Everything else is refused as a whole, before the text is looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "image/hex.h"
#include "tests/support/hex_text.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Data;
using testing::kEnd;
using testing::Lines;

const std::string kNotRegular = ": keine reguläre Datei (ein Gerät, eine FIFO oder ein Ordner)";
const std::string kTooLarge = ": zu groß für eine HEX-Datei (mehr als 4 MiB)";

class HexFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other build trees may run the same test at the same time.
    dir_ =
        fs::temp_directory_path() / ("korvane-hex-file-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A valid file holding 0xA5 at 0x0010, then zero bytes up to `size`,
  // which the loader never looks at since they follow the end record.
  std::string Padded(const std::string& name, uintmax_t size) const {
    const std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out << Lines({Data(0x0010, {0xA5}), kEnd});
    // One byte written at the end rather than resize_file, which mingw's
    // runtime refuses for these sizes under wine.
    out.seekp(static_cast<std::streamoff>(size - 1));
    out.put('\0');
    return path;
  }

  fs::path dir_;
};

TEST_F(HexFileTest, ReadsAFileOfExactlyTheBound) {
  const std::string path = Padded("at_bound.hex", kHexFileMaxBytes);
  ASSERT_EQ(fs::file_size(path), 4u * 1024 * 1024);
  const HexLoad load = HexLoadFile(path);
  ASSERT_TRUE(load.ok) << load.error;
  ASSERT_TRUE(load.image.has_value());
  EXPECT_EQ((*load.image)[0x10], 0xA5);
  EXPECT_EQ(load.image->HighestAddress(), 0x10);
}

TEST_F(HexFileTest, RefusesWhatIsNoRegularFileOrTooLarge) {
  struct Case {
    const char* what;
    std::function<std::string()> make;  // gives the path
    std::string suffix;                 // the error after the path
  };
  const Case cases[] = {
      {"a folder", [&] { return dir_.string(); }, kNotRegular},
      {"a folder named like a HEX file",
       [&] {
         fs::create_directory(dir_ / "ordner.hex");
         return (dir_ / "ordner.hex").string();
       },
       kNotRegular},
      // Sparse where the file system allows: refused by its size, unread.
      {"one byte over the bound", [&] { return Padded("over.hex", kHexFileMaxBytes + 1); },
       kTooLarge},
      {"300 MB", [&] { return Padded("huge.hex", 300u * 1000 * 1000); }, kTooLarge},
  };
  for (const Case& c : cases) {
    const std::string path = c.make();
    const HexLoad load = HexLoadFile(path);
    EXPECT_FALSE(load.ok) << c.what;
    EXPECT_EQ(load.errorLine, 0) << c.what;
    EXPECT_EQ(load.error, path + c.suffix) << c.what;
    EXPECT_TRUE(load.listing.empty()) << c.what;
    EXPECT_FALSE(load.image.has_value()) << c.what;
  }
}

}  // namespace
}  // namespace korvane
