// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's lines after the first: the found port a user chose
// and the file dialog's folder, read back exactly as written, and nothing
// taken from a line that was not ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/settings_file.h"

namespace korvane {
namespace {

TEST(SettingsFile, readsTheFoundPortFromTheSecondLineOnly) {
  struct Case {
    std::string text;
    int port;
    std::string name;
  };
  const Case cases[] = {
      {"COM0\r\nPORT=serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\r\n", 0,
       "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
      {"COM3\r\nPORT=ftdi:A50285BI", 3, "ftdi:A50285BI"},  // no line end
      {"COM0\nPORT=COM12\n", 0, "COM12"},                  // written by hand, LF only
      {"COM1\r\n", 1, ""},
      {"COM1", 1, ""},
      {"COM1\r\nPORT=\r\n", 1, ""},
      {"COM1\r\nport=adapters/ttyUSB0\r\n", 1, ""},
      {"COM1\r\n\r\nPORT=adapters/ttyUSB0\r\n", 1, ""},  // only the second line counts
      {"PORT=adapters/ttyUSB0\r\n", 0, ""},
      {std::string("COM1\r\nPORT=adapters/tty\x1b[2JUSB0\r\n"), 1, ""},
      {"COM1\r\nPORT=" + std::string(4097, 'x') + "\r\n", 1, ""},
      {"COM1\r\nPORT=" + std::string(4096, 'x') + "\r\n", 1, std::string(4096, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(SettingsPortFromText(c.text), c.port);
    EXPECT_EQ(SettingsPortNameFromText(c.text), c.name);
  }
}

TEST(SettingsFile, readsTheDialogsFolderFromAnyLineAfterTheFirst) {
  struct Case {
    std::string text;
    std::string port;  // the found port, still read from the second line
    std::string folder;
  };
  const Case cases[] = {
      {"COM1\r\nHEXDIR=/home/anna/avr\r\n", "", "/home/anna/avr"},
      {"COM0\r\nPORT=ftdi:A50285BI\r\nHEXDIR=C:/Users/Jörg/Firmware\r\n", "ftdi:A50285BI",
       "C:/Users/Jörg/Firmware"},
      {"COM1\nHEXDIR=/srv/hex", "", "/srv/hex"},  // LF only, no line end
      {"HEXDIR=/srv/hex\r\n", "", ""},            // the first line is the port's
      {"COM1\r\nHEXDIR=\r\n", "", ""},
      {"COM1\r\nhexdir=/srv/hex\r\n", "", ""},
      {"COM1\r\nHEXDIR=/srv/\x1b[2Jhex\r\n", "", ""},
      {"COM1\r\nHEXDIR=/a\r\nHEXDIR=/b\r\n", "", "/a"},
      {"COM1\r\nHEXDIR=" + std::string(4097, 'x') + "\r\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(SettingsPortNameFromText(c.text), c.port);
    EXPECT_EQ(SettingsHexFolderFromText(c.text), c.folder);
  }
}

TEST(SettingsFile, writesTheSecondLineOnlyForANameThatReadsBack) {
  const std::filesystem::path previous = std::filesystem::current_path();
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "korvane-ini";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  const auto bytes = [] {
    std::ifstream in(kSettingsFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_TRUE(SettingsWrite(0, "ftdi:A50285BI"));
  EXPECT_EQ(bytes(), "COM0\r\nPORT=ftdi:A50285BI\r\n");
  const Settings read = SettingsRead(1);
  EXPECT_EQ(read.portNumber, 0);
  EXPECT_EQ(read.portName, "ftdi:A50285BI");
  // A line break in a name would make a third line of the rest.
  EXPECT_TRUE(SettingsWrite(4, "adapters/ttyUSB0\r\nCOM9"));
  EXPECT_EQ(bytes(), "COM4\r\n");
  EXPECT_TRUE(SettingsWrite(2));
  EXPECT_EQ(bytes(), "COM2\r\n");
  // The folder comes last, with or without a found port before it.
  EXPECT_TRUE(SettingsWrite(0, "ftdi:A50285BI", "/home/anna/avr"));
  EXPECT_EQ(bytes(), "COM0\r\nPORT=ftdi:A50285BI\r\nHEXDIR=/home/anna/avr\r\n");
  EXPECT_EQ(SettingsRead(1).hexFolder, "/home/anna/avr");
  EXPECT_TRUE(SettingsWrite(3, "", "/home/anna/avr"));
  EXPECT_EQ(bytes(), "COM3\r\nHEXDIR=/home/anna/avr\r\n");
  EXPECT_EQ(SettingsRead(1).portName, "");
  EXPECT_TRUE(SettingsWrite(3, "", "/tmp\r\nCOM9"));
  EXPECT_EQ(bytes(), "COM3\r\n");
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvane
