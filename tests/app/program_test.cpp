// SPDX-License-Identifier: GPL-3.0-or-later
// The program as korvane starts it: Qt's German texts found where the build
// puts them (on Windows through qt.conf beside the program), the language
// from --lang or the environment, the simulated chip taken from the
// environment, and a whole write through the Flash page.
#include "app/program.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMenu>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <map>

#include "isp/flash_writer.h"
#include "tests/app/window_fixture.h"
#include "tests/support/environment.h"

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
    registry.MapDevice(1, "");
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
  // The same with this command line in place of the test program's.
  TForm1& StartAsKorvane(const QStringList& arguments) {
    form_ = StartProgram(arguments, [this](TForm1& form) { Answer(form); });
    QCoreApplication::processEvents();
    return *form_;
  }
  void Stop() { form_.reset(); }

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
  ASSERT_TRUE(form.Port().PortIsOpen());
  EXPECT_EQ(form.Port().PortDevice(), "sim");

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
  EXPECT_EQ(IniBytes(), "COM1\r\n" + FolderLine(example));
}

TEST_F(Program, aMisspeltSimulatorSettingIsToldAndLeftOut) {
  testing::SetEnvironment("KORVANE_SIM_CLOCK", "virtuell");
  TForm1& form = StartAsKorvane();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(errors,
            std::vector<std::string>{"KORVANE_SIM_CLOCK=virtuell: erwartet virtual oder real\n"
                                     "Der simulierte Chip läuft ohne diese Einstellung."});
  // The chip itself is there all the same.
  EXPECT_TRUE(form.Port().PortIsOpen());
}

// What the user reads first, in the language the start chose.
struct WindowTexts {
  std::vector<std::string> menus;    // Datei, COM, Hilfe and the items under them
  std::vector<std::string> tabs;
  std::vector<std::string> buttons;  // ProgramHex, ButtonKal, Upload, Clear
  std::string qtButton;              // Qt's own Cancel
  std::string portFailed;            // how the start-up message on COM5 begins
  std::string fileRefused;           // how the message on a file not written begins
};

WindowTexts TextsOf(TForm1& form) {
  WindowTexts texts;
  for (QMenu* menu : {form.Datei, form.COM1, form.Hilfe1}) {
    texts.menus.push_back(menu->title().toStdString());
    for (const QAction* item : menu->actions()) texts.menus.push_back(item->text().toStdString());
  }
  for (int i = 0; i < form.TabControl1->count(); ++i)
    texts.tabs.push_back(form.TabControl1->tabText(i).toStdString());
  for (QPushButton* button : {form.ProgramHex, form.ButtonKal, form.Upload, form.Clear})
    texts.buttons.push_back(button->text().toStdString());
  QDialogButtonBox qt(QDialogButtonBox::Cancel);
  texts.qtButton = qt.button(QDialogButtonBox::Cancel)->text().toStdString();
  return texts;
}

// The nine, then the separator above the ports found (listed once the menu opens).
const std::vector<std::string> kComItems = {"COM1:", "COM2:", "COM3:", "COM4:", "COM5:",
                                            "COM6:", "COM7:", "COM8:", "COM9:", ""};

std::vector<std::string> Menus(const std::vector<std::string>& file, const std::string& com,
                               const std::vector<std::string>& help) {
  std::vector<std::string> menus = file;
  menus.push_back(com);
  menus.insert(menus.end(), kComItems.begin(), kComItems.end());
  menus.insert(menus.end(), help.begin(), help.end());
  return menus;
}

const WindowTexts kGerman = {
    Menus({"Datei", "Beenden"}, "COM", {"Hilfe", "über..."}),
    {"Start", "Fuses", "Flash", "Terminal"},
    {"Fuses: Externer Quarz", "Fuses: Interner Oszillator 8 MHz", "HEX  >  Flash", "Clear"},
    "Abbrechen",
    "COM5 lässt sich nicht öffnen: ",
    "Die HEX-Datei wird nicht geschrieben, der Chip bleibt unverändert.\n",
};
const WindowTexts kEnglish = {
    Menus({"File", "Exit"}, "COM", {"Help", "About..."}),
    {"Start", "Fuses", "Flash", "Terminal"},
    {"Fuses: external crystal", "Fuses: internal oscillator 8 MHz", "HEX  >  Flash", "Clear"},
    "Cancel",
    "COM5 cannot be opened: ",
    "The HEX file is not written; the chip stays unchanged.\n",
};

// Each English start goes back to German, as the other tests expect.
class ProgramLanguage : public Program {
 protected:
  void TearDown() override {
    Stop();
    UseLanguage(Language::German);
    Program::TearDown();
  }
};

TEST_F(ProgramLanguage, theWindowSpeaksTheLanguageTheStartChose) {
  struct Case {
    const char* name;
    std::optional<std::string> lang;  // LANG
    QStringList arguments;
    bool english;
    std::string error;  // what the start says about the language; "" for nothing
  };
  const Case cases[] = {
      {"no language set", std::nullopt, {"korvane"}, false, ""},
      {"LANG=en_US.UTF-8", "en_US.UTF-8", {"korvane"}, true, ""},
      {"--lang en", std::nullopt, {"korvane", "--lang", "en"}, true, ""},
      {"--lang=de over LANG=en_US.UTF-8", "en_US.UTF-8", {"korvane", "--lang=de"}, false, ""},
      // A wrong call, told; the window goes on in the environment's language.
      {"--lang fr", std::nullopt, {"korvane", "--lang", "fr"}, false,
       "--lang: unbekannte Sprache \"fr\" (de oder en)"},
      {"--lang fr, LANG=en_US.UTF-8", "en_US.UTF-8", {"korvane", "--lang", "fr"}, true, "fr"},
  };
  testing::SetEnvironment("KORVANE_SIM_CLOCK", "virtual");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    WriteIni("COM5\r\n");  // a port that does not open, to be told so
    const testing::ScopedVariable lang("LANG", c.lang);
    TForm1& form = StartAsKorvane(c.arguments);
    EXPECT_EQ(CurrentLanguage(), c.english ? Language::English : Language::German);
    const WindowTexts& expected = c.english ? kEnglish : kGerman;
    const WindowTexts shown = TextsOf(form);
    EXPECT_EQ(shown.menus, expected.menus);
    EXPECT_EQ(shown.tabs, expected.tabs);
    EXPECT_EQ(shown.buttons, expected.buttons);
    EXPECT_EQ(shown.qtButton, expected.qtButton);

    std::vector<std::string> told = errors;
    ASSERT_EQ(told.size(), c.error.empty() ? 1u : 2u);
    if (!c.error.empty()) {
      EXPECT_NE(told[0].find(c.error), std::string::npos) << told[0];
      EXPECT_EQ(told[0].rfind("--lang", 0), 0u) << told[0];
    }
    EXPECT_EQ(told.back().rfind(expected.portFailed + Missing(), 0), 0u) << told.back();

    // A job on the simulated chip: the status the core reports, in the same
    // language, and the window's own words before the core's reason.
    form.Com11Click();
    ASSERT_TRUE(form.Port().PortIsOpen());
    errors.clear();
    sim::SetFault(sim::Fault::Unplugged);
    files = {Fixture("blink_2k.hex")};
    form.UploadClick();
    sim::SetFault(sim::Fault::None);
    EXPECT_EQ(form.Edit6->text().toStdString(), Tr(kFlashFailed));
    if (c.english) {
      EXPECT_NE(Tr(kFlashFailed), kFlashFailed) << "no English for the status";
    }
    errors.clear();
    files = {Fixture("bad_checksum.hex")};
    form.UploadClick();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(expected.fileRefused, 0), 0u) << errors[0];
    Stop();
    UseLanguage(Language::German);
  }
}

}  // namespace
}  // namespace korvane
