// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the port choice from the COM menu and what the window says when
// a port does not open, the settings file, the About box and the ways the
// window ends.
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "app/documentation.h"
#include "tests/app/os_support.h"
#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

using StartUp = testing::Window;

// The numbers of the COM items that carry a check mark.
std::vector<int> Ticked(const TForm1& form) {
  const QAction* items[] = {form.Com11, form.COM21, form.COM31, form.COM41, form.COM51,
                            form.COM61, form.COM71, form.COM81, form.COM91};
  std::vector<int> ticked;
  for (int n = 1; n <= 9; ++n)
    if (items[n - 1]->isChecked()) ticked.push_back(n);
  return ticked;
}

bool LastResetLevelHigh() {
  for (auto e = sim::Events().rbegin(); e != sim::Events().rend(); ++e) {
    if (e->kind == sim::Event::ResetHigh) return true;
    if (e->kind == sim::Event::ResetLow) return false;
  }
  return false;
}

TEST_F(StartUp, takesThePortFromTheFourthCharacterOfTheSettingsFile) {
  struct Case {
    const char* name;
    std::optional<std::string> ini;
    int port;
    std::vector<int> ticked;
    std::string savedOnClose;
    bool told;  // a message says why the port is not ticked
  };
  const Case cases[] = {
      {"no file", std::nullopt, 1, {1}, "COM1\r\n", false},
      {"COM7", "COM7\r\n", 7, {7}, "COM7\r\n", false},
      {"COM12: only the fourth character counts", "COM12\r\n", 1, {1}, "COM1\r\n", false},
      {"COM alone", "COM\r\n", 0, {}, "COM0\r\n", false},
      {"empty file", "", 0, {}, "COM0\r\n", false},
      {"a letter in fourth place", "COMX\r\n", 0, {}, "COM0\r\n", false},
      // A port that does not open at start-up keeps its number for next time.
      {"COM5 that does not open", "COM5\r\n", 5, {}, "COM5\r\n", true},
  };
  registry.MapDevice(7, "sim");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kSettingsFileName);
    if (c.ini) WriteIni(*c.ini);
    sim::ClearEvents();
    errors.clear();
    TForm1& form = Start();
    EXPECT_EQ(form.PortNumber(), c.port);
    EXPECT_EQ(Ticked(form), c.ticked);
    if (c.told) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(
          errors[0].rfind("COM5 lässt sich nicht öffnen: " + Missing() + " nicht vorhanden (", 0),
          0u)
          << errors[0];
    } else {
      EXPECT_TRUE(errors.empty()) << errors.front();
    }
    EXPECT_EQ(Form().Port().PortIsOpen(), !c.ticked.empty());
    if (Form().Port().PortIsOpen()) {
      EXPECT_TRUE(LastResetLevelHigh()) << "target left in reset";
    }
    form.close();
    EXPECT_EQ(IniBytes(), c.savedOnClose);
    Stop();
  }
}

TEST_F(StartUp, settingsFileThatIsNoFileCountsAsMissingAndIsLeftAlone) {
  // A FIFO would block the start-up and the close, /dev/zero never end; a
  // file far too large for a settings file counts as none.
  struct Case {
    std::string name;
    std::function<void()> make;
    int port;
  };
  std::vector<Case> cases = {
      {"a folder", [] { std::filesystem::create_directory(kSettingsFileName); }, 1},
      {"COM7 and 40 KB after it", [] { WriteIni("COM7\r\n" + std::string(40 << 10, 'x')); }, 7},
      {"COM7 and 8 MB after it", [] { WriteIni("COM7\r\n" + std::string(8 << 20, 'x')); }, 1},
  };
  for (const testing::NotAFile& other : testing::OsNotAFiles())
    cases.push_back({other.name, [make = other.make] { make(kSettingsFileName); }, 1});
  registry.MapDevice(7, "sim");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(kSettingsFileName);
    c.make();
    const auto type = std::filesystem::symlink_status(kSettingsFileName).type();
    TForm1& form = Start();
    EXPECT_EQ(form.PortNumber(), c.port);
    form.close();
    // Only a regular file is written on close; anything else stays as it was.
    EXPECT_EQ(std::filesystem::symlink_status(kSettingsFileName).type(), type);
    if (type == std::filesystem::file_type::regular) {
      EXPECT_EQ(IniBytes(), "COM" + std::to_string(c.port) + "\r\n");
    }
    Stop();
    std::filesystem::remove_all(kSettingsFileName);
  }
}

TEST_F(StartUp, startsOnTheStartPageWithTheTerminalTimerOff) {
  TForm1& form = Start();
  EXPECT_EQ(form.TabControl1->currentIndex(), 0);
  EXPECT_FALSE(form.PanelStart->isHidden());
  EXPECT_TRUE(form.PanelProgram->isHidden());
  EXPECT_TRUE(form.PanelUpload->isHidden());
  EXPECT_TRUE(form.PanelTerminal->isHidden());
  for (QFrame* panel : {form.PanelStart, form.PanelProgram, form.PanelUpload, form.PanelTerminal})
    EXPECT_EQ(panel->frameShape(), QFrame::NoFrame) << panel->objectName().toStdString();
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_EQ(form.BaudSel->currentIndex(), 5);
  EXPECT_EQ(form.BaudSel->currentText().toStdString(), "9600");
}

TEST_F(StartUp, choosingAPortThatDoesNotOpenUnticksAllSavesCom0AndSaysWhy) {
  // COM2 as a user sets it up: through the environment, naming a device
  // that is not there.
  const std::string gone = Missing() + "-adapter";
  testing::SetEnvironment("KORVANE_COM2", gone);
  struct Unset {
    ~Unset() { testing::UnsetEnvironment("KORVANE_COM2"); }
  } unset;
  registry.MapDevice(2, "");
  // Without the variable COM2 would be the machine's own port: never that.
  ASSERT_EQ(PortDeviceFor("COM2"), gone);
  registry.MapDevice(3, "sim");
  struct Case {
    const char* name;
    QAction* TForm1::*item;
    std::string says;  // how the message begins
  };
  const Case cases[] = {
      {"COM4, mapped to nothing", &TForm1::COM41,
       "COM4 lässt sich nicht öffnen: " + Missing() + " nicht vorhanden ("},
      {"COM2 from KORVANE_COM2", &TForm1::COM21,
       "COM2 lässt sich nicht öffnen: " + gone + " nicht vorhanden ("},
  };
  TForm1& form = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    form.COM31->trigger();
    EXPECT_EQ(form.PortNumber(), 3);
    EXPECT_EQ(Ticked(form), std::vector<int>{3});
    EXPECT_TRUE(LastResetLevelHigh());
    EXPECT_TRUE(errors.empty());

    // Chosen twice: each choice is the user's and is answered.
    for (int attempt = 0; attempt < 2; ++attempt) {
      (form.*c.item)->trigger();
      EXPECT_EQ(form.PortNumber(), 0);
      EXPECT_EQ(Ticked(form), std::vector<int>{});
      EXPECT_FALSE(Form().Port().PortIsOpen());
    }
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind(c.says, 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], errors[0]);
  }
  form.close();
  EXPECT_EQ(IniBytes(), "COM0\r\n");
}

TEST_F(StartUp, aPortThatStopsOpeningIsToldOnceUntilItOpensAgain) {
  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(3);
  ASSERT_TRUE(errors.empty());
  const std::string lost = "COM1 lässt sich nicht öffnen: " + Missing() + " nicht vorhanden (";

  // Gone while the program runs: the next entry of the Terminal page says
  // so, later entries and every keystroke in the baud field do not.
  registry.MapDevice(1, Missing());
  form.TabControl1->setCurrentIndex(0);
  form.TabControl1->setCurrentIndex(3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(lost, 0), 0u) << errors[0];
  form.TabControl1->setCurrentIndex(0);
  form.TabControl1->setCurrentIndex(3);
  form.BaudSel->lineEdit()->clear();
  QTest::keyClicks(form.BaudSel->lineEdit(), "19200");
  EXPECT_EQ(errors.size(), 1u);

  // Back, and gone again: told once more, now by the baud selector.
  registry.MapDevice(1, "sim");
  form.BaudSel->setCurrentIndex(form.BaudSel->findText("9600"));
  EXPECT_TRUE(Form().Port().PortIsOpen());
  registry.MapDevice(1, Missing());
  form.BaudSel->setCurrentIndex(form.BaudSel->findText("115200"));
  form.BaudSel->setCurrentIndex(form.BaudSel->findText("38400"));
  form.TabControl1->setCurrentIndex(0);
  form.TabControl1->setCurrentIndex(3);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].rfind(lost, 0), 0u) << errors[1];
  EXPECT_EQ(form.PortNumber(), 1);  // kept, as at start-up

  // No port chosen: nothing to say.
  form.COM41->trigger();
  ASSERT_EQ(errors.size(), 3u);
  form.TabControl1->setCurrentIndex(0);
  form.TabControl1->setCurrentIndex(3);
  form.BaudSel->setCurrentIndex(form.BaudSel->findText("9600"));
  EXPECT_EQ(errors.size(), 3u);
}

TEST_F(StartUp, choosingTheTickedPortAgainKeepsItTicked) {
  TForm1& form = Start();
  form.Com11->trigger();  // a click on a ticked item toggles it first
  EXPECT_EQ(form.PortNumber(), 1);
  EXPECT_EQ(Ticked(form), std::vector<int>{1});
  EXPECT_TRUE(Form().Port().PortIsOpen());
}

TEST_F(StartUp, beendenAndTheCloseBoxLeaveTheSameFile) {
  registry.MapDevice(3, "sim");
  struct Way {
    const char* name;
    void (*end)(TForm1&);
  };
  const Way ways[] = {
      {"Beenden", [](TForm1& form) { form.beenden1->trigger(); }},
      {"close box", [](TForm1& form) { form.close(); }},
  };
  std::vector<std::optional<std::string>> files;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::filesystem::remove(kSettingsFileName);
    TForm1& form = Start();
    form.COM31->trigger();
    way.end(form);
    EXPECT_FALSE(form.isVisible());
    files.push_back(IniBytes());
    Stop();
  }
  EXPECT_EQ(files[0], std::optional<std::string>("COM3\r\n"));
  EXPECT_EQ(files[0], files[1]);
}

TEST_F(StartUp, anUnwritableSettingsFileIsSilentlyLeftOut) {
  std::filesystem::create_directory(kSettingsFileName);  // cannot be opened for writing
  TForm1& form = Start();
  EXPECT_EQ(form.PortNumber(), 1);  // not a file that opens: the default port
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(std::filesystem::is_directory(kSettingsFileName));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(StartUp, aboutBoxNamesTheProgramItsVersionManualAndLicence) {
  TForm1& form = Start();
  form.ber1->trigger();
  ASSERT_EQ(messages.size(), 1u);
  const std::string& about = messages[0];
  EXPECT_EQ(about.rfind(std::string("Korvane ") + KORVANE_VERSION + "\n", 0), 0u) << about;
  for (const char* named : {"README.md", "LICENSE", "GPL-3.0-or-later", "ATmega8", "ATmega328P,",
                            "ATmega168PA,", "ATmega32."})
    EXPECT_NE(about.find(named), std::string::npos) << named;
  // Both files are where the box says, as paths: the test runs from the
  // build tree, so they are the source tree's.
  const DocumentFiles here = DocumentsFor(QCoreApplication::applicationDirPath());
  ASSERT_TRUE(here.Found());
  EXPECT_NE(about.find("Anleitung: " + here.guide.toStdString() + "\n"), std::string::npos)
      << about;
  EXPECT_NE(about.find("Text in " + here.licence.toStdString()), std::string::npos) << about;
  for (const auto& [shown, file] :
       {std::pair{here.guide, "README.md"}, std::pair{here.licence, "LICENSE"}}) {
    // The same file: its name, and what it holds (under wine the source
    // tree's POSIX path and the box's drive path name one file two ways).
    EXPECT_EQ(QFileInfo(shown).fileName().toStdString(), file);
    const std::vector<uint8_t> held = testing::Window::ReadBytes(shown.toStdString());
    EXPECT_FALSE(held.empty()) << file;
    EXPECT_EQ(held, testing::Window::ReadBytes(std::string(KORVANE_SOURCE_DIR) + "/" + file))
        << file;
  }
  EXPECT_EQ(about.find("Quellbaum"), std::string::npos) << about;
}

}  // namespace
}  // namespace korvane
