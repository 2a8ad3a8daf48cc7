// SPDX-License-Identifier: GPL-3.0-or-later
// The program as korvane starts it: Qt's German texts found where the build
// puts them (on Windows through qt.conf beside the program), the simulated
// chip taken from the environment, and a whole write through the Flash page.
#include "app/program.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <map>

#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

// Qt's own dialogs are the ones the window leaves to Qt: their buttons and
// labels must be German too. Run on its own beside an unpacked korvane.exe,
// this shows that the zip's qt.conf leads to the translations.
TEST(QtTexts, qtsOwnDialogTextsAreGerman) {
  ASSERT_TRUE(InstallQtTexts()) << "no qtbase_de.qm where Qt looks for its translations";
  QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text().toStdString(), "Öffnen");
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), "Abbrechen");
  // The file dialog as the window opens it where the desktop has none of
  // its own (Linux without a platform theme, offscreen).
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const auto* lookIn = dialog.findChild<QLabel*>("lookInLabel");
  ASSERT_NE(lookIn, nullptr);
  EXPECT_EQ(lookIn->text().toStdString(), "Suchen in:");
}

// The bytes of an Intel HEX file by address, read here on their own so that
// the program's loader cannot agree with itself. Data below 64 KB only.
std::map<int, uint8_t> HexBytes(const std::string& path) {
  std::map<int, uint8_t> bytes;
  std::ifstream in(path);
  EXPECT_TRUE(in.is_open()) << path;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const auto byte = [&line](int i) { return std::stoi(line.substr(1 + 2 * i, 2), nullptr, 16); };
    const int count = byte(0);
    const int address = byte(1) << 8 | byte(2);
    const int type = byte(3);
    if (type == 0) {
      for (int i = 0; i < count; ++i) bytes[address + i] = static_cast<uint8_t>(byte(4 + i));
    } else {
      EXPECT_EQ(type, 1) << "not read here: " << line;
    }
  }
  return bytes;
}

class Program : public testing::Window {
 protected:
  // COM1 as a user sets it up: through the environment, not the test's map.
  void SetUp() override {
    testing::Window::SetUp();
    testing::SetEnvironment("KORVANE_COM1", "sim");
    PortMapDevice(1, "");
  }
  void TearDown() override {
    form_.reset();
    for (const char* name : {"KORVANE_COM1", "KORVANE_SIM_CLOCK"}) testing::UnsetEnvironment(name);
    testing::Window::TearDown();
  }
  TForm1& StartAsKorvane() {
    form_ = StartProgram([this](TForm1& form) { Answer(form); });
    QCoreApplication::processEvents();
    return *form_;
  }

 private:
  std::unique_ptr<TForm1> form_;
};

TEST_F(Program, startsOnTheSimulatedChipAndWritesTheExampleThroughTheFlashPage) {
  testing::SetEnvironment("KORVANE_SIM_CLOCK", "virtual");
  TForm1& form = StartAsKorvane();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form.PortNumber(), 1);
  EXPECT_TRUE(form.Com11->isChecked());
  ASSERT_TRUE(PortIsOpen());
  EXPECT_EQ(PortDevice(), "sim");

  const std::string example = std::string(KORVANE_SOURCE_DIR) + "/examples/blink.hex";
  form.TabControl1->setCurrentIndex(2);
  ASSERT_FALSE(form.PanelUpload->isHidden());
  files = {example};
  QTest::mouseClick(form.Upload, Qt::LeftButton);
  EXPECT_EQ(form.Edit6->text().toStdString(), "   ok");
  EXPECT_TRUE(errors.empty()) << errors.front();

  // What the next program to open the chip finds in it.
  const std::map<int, uint8_t> image = HexBytes(example);
  ASSERT_FALSE(image.empty());
  const sim::ChipState chip = SavedChip();
  for (size_t address = 0; address < chip.flash.size(); ++address) {
    const auto held = image.find(static_cast<int>(address));
    const uint8_t expected = held != image.end() ? held->second : 0xFF;
    ASSERT_EQ(chip.flash[address], expected) << "at address " << address;
  }

  form.close();
  EXPECT_EQ(IniBytes(), std::optional<std::string>("COM1\r\n"));
}

TEST_F(Program, aMisspeltSimulatorSettingIsToldAndLeftOut) {
  testing::SetEnvironment("KORVANE_SIM_CLOCK", "virtuell");
  TForm1& form = StartAsKorvane();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(errors,
            std::vector<std::string>{"KORVANE_SIM_CLOCK=virtuell: erwartet virtual oder real\n"
                                     "Der simulierte Chip läuft ohne diese Einstellung."});
  // The chip itself is there all the same.
  EXPECT_TRUE(PortIsOpen());
}

}  // namespace
}  // namespace korvane
