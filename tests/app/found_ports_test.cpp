// SPDX-License-Identifier: GPL-3.0-or-later
// The ports found on the machine, below the nine in the COM menu: listed
// afresh each time the menu opens, chosen like the nine, kept in the
// settings file's second line and restored at the next start; and a
// command on a port that never opened says the port's reason, never that
// the chip does not answer. The cable found is our FT232R model in front of
// the simulated chip; the machine's own ports are kept out by an empty tree.
#include <QAction>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <map>

#include "app/program.h"
#include "ftdi/ft232r_model.h"
#include "serial/port_list.h"
#include "sim/isp_chip.h"
#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

constexpr const char* kCable = "ftdi:KV000001";
constexpr const char* kNoAnswer = "antwortet nicht";

class FoundPorts : public testing::Window {
 protected:
  void SetUp() override {
    testing::Window::SetUp();
    const std::filesystem::path empty = std::filesystem::current_path() / "no-ports";
    std::filesystem::create_directories(empty);
    Env({{"KORVANE_SYSFS_ROOT", empty.string()},
         {"KORVANE_DEV_ROOT", empty.string()},
         {"KORVANE_FTDI_MODEL", "1"},
         {"KORVANE_SIM_CLOCK", "virtual"}});
  }
  void TearDown() override {
    form_.reset();
    PortUnregisterLister("test");
    ftdi::UninstallModel();
    for (const std::string& name : set_) testing::UnsetEnvironment(name);
    testing::Window::TearDown();
  }

  void Env(const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
      testing::SetEnvironment(name, value);
      set_.push_back(name);
    }
  }

  TForm1& StartWindow() {
    form_.reset();
    form_ = StartProgram([this](TForm1& form) { Answer(form); });
    QCoreApplication::processEvents();
    return *form_;
  }

  // Opens the COM menu as a click would, and gives the found items' texts.
  static std::vector<std::string> OpenMenu(TForm1& form) {
    emit form.COM1->aboutToShow();
    std::vector<std::string> labels;
    for (const QAction* item : form.FoundPortItems()) labels.push_back(item->text().toStdString());
    return labels;
  }
  static QAction* FoundItem(TForm1& form, const std::string& name) {
    OpenMenu(form);
    for (QAction* item : form.FoundPortItems())
      if (item->data().toString().toStdString() == name) return item;
    return nullptr;
  }
  static std::vector<std::string> Ticked(const TForm1& form) {
    std::vector<std::string> ticked;
    for (const QAction* item : form.COM1->actions())
      if (item->isChecked()) ticked.push_back(item->text().toStdString());
    return ticked;
  }

  void Upload(TForm1& form, const std::string& file) {
    form.TabControl1->setCurrentIndex(2);
    files = {file};
    QTest::mouseClick(form.Upload, Qt::LeftButton);
  }

  std::unique_ptr<TForm1> form_;
  std::vector<std::string> set_;
};

TEST_F(FoundPorts, theMenuKeepsTheNineAndListsWhatIsFoundBelowThemEachTimeItOpens) {
  TForm1& form = StartWindow();
  const std::vector<std::string> first = OpenMenu(form);
  const QList<QAction*> actions = form.COM1->actions();
  ASSERT_EQ(actions.size(), 12);
  for (int n = 1; n <= 9; ++n)
    EXPECT_EQ(actions[n - 1]->text().toStdString(), "COM" + std::to_string(n) + ":");
  EXPECT_TRUE(actions[9]->isSeparator());

  // The cable, and the same cable with TTL levels.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0].find("KV000001"), std::string::npos) << first[0];
  EXPECT_NE(first[0].find("schnell"), std::string::npos) << first[0];
  EXPECT_EQ(first[1], first[0] + ", TTL-Pegel");

  // Plugged in meanwhile: there the next time the menu opens.
  // A cable named in the test's own folder: nothing real answers to it.
  const std::string plugged = (std::filesystem::current_path() / "ttyUSB3").string();
  registry.Lister("test", [plugged](PortListing* listing) {
    PortInfo port;
    port.name = plugged;
    port.label = plugged + "  USB-Serial Controller (pl2303)";
    listing->ports.push_back(port);
  });
  EXPECT_EQ(OpenMenu(form).size(), 3u);
  PortUnregisterLister("test");
  EXPECT_EQ(OpenMenu(form), first);
  EXPECT_EQ(form.COM1->actions().size(), actions.size()) << "old items left behind";
}

TEST_F(FoundPorts, aFoundCableIsChosenWrittenThroughKeptAndRestored) {
  TForm1& form = StartWindow();  // COM1 is the simulated chip itself
  ASSERT_TRUE(errors.empty()) << errors.front();
  QAction* cable = FoundItem(form, kCable);
  ASSERT_NE(cable, nullptr);
  cable->trigger();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form_->Port().PortDevice(), kCable);
  EXPECT_EQ(form.PortName(), kCable);
  EXPECT_EQ(Ticked(form), std::vector<std::string>{cable->text().toStdString()});

  Upload(form, std::string(KORVANE_SOURCE_DIR) + "/examples/blink.hex");
  EXPECT_EQ(form.Edit6->text().toStdString(), "   ok");
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_GT(ftdi::ModelCount().samples, 0u) << "not written through the cable";
  EXPECT_TRUE(sim::ProcessChip().Running());

  form.close();
  const std::string folder = FolderLine(std::string(KORVANE_SOURCE_DIR) + "/examples/blink.hex");
  EXPECT_EQ(IniBytes(), "COM0\r\nPORT=ftdi:KV000001\r\n" + folder);

  // The next start opens the cable again and ticks it.
  TForm1& again = StartWindow();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(again.PortName(), kCable);
  EXPECT_EQ(form_->Port().PortDevice(), kCable);
  QAction* restored = FoundItem(again, kCable);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(Ticked(again), std::vector<std::string>{restored->text().toStdString()});

  // Open but missing from the list (a library that lists a cable it holds
  // as another's): still there, ticked, and not called unfound.
  registry.Lister("ftdi", [](PortListing*) {});
  const QAction* held = FoundItem(again, kCable);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->isChecked());
  EXPECT_EQ(held->text().toStdString(), kCable);

  // The Terminal's baud selector reopens the cable, not COM0.
  again.TabControl1->setCurrentIndex(3);
  again.BaudSel->setCurrentText("19200");
  EXPECT_EQ(form_->Port().PortDevice(), kCable);
  EXPECT_TRUE(form_->Port().PortIsOpen());
  EXPECT_TRUE(errors.empty()) << errors.front();

  // One of the nine replaces it, and the file loses its second line.
  again.COM21->trigger();
  EXPECT_EQ(again.PortName(), "");
  again.close();
  EXPECT_EQ(IniBytes(), "COM0\r\n" + folder);
}

TEST_F(FoundPorts, aTtlCableIsChosenByItsOwnItem) {
  Env({{"KORVANE_FTDI_MODEL_CABLE", "ttl"}});
  TForm1& form = StartWindow();
  QAction* ttl = FoundItem(form, std::string(kCable) + ",ttl");
  ASSERT_NE(ttl, nullptr);
  ttl->trigger();
  Upload(form, Fixture("blink_2k.hex"));
  EXPECT_EQ(form.Edit6->text().toStdString(), "   ok");
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.close();
  EXPECT_EQ(IniBytes(), "COM0\r\nPORT=ftdi:KV000001,ttl\r\n" + FolderLine(Fixture("blink_2k.hex")));
}

TEST_F(FoundPorts, aFoundPortThatDoesNotOpenIsToldAndDroppedAsAComItemWouldBe) {
  const std::string gone = Missing();
  registry.Lister("test", [gone](PortListing* listing) {
    PortInfo port;
    port.name = gone;
    port.label = gone + "  pulled";
    listing->ports.push_back(port);
  });
  TForm1& form = StartWindow();
  QAction* item = FoundItem(form, gone);
  ASSERT_NE(item, nullptr);
  item->trigger();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(gone + " lässt sich nicht öffnen: nicht vorhanden (", 0), 0u)
      << errors[0];
  EXPECT_FALSE(form_->Port().PortIsOpen());
  EXPECT_TRUE(Ticked(form).empty());
  EXPECT_EQ(form.PortName(), "");
  EXPECT_EQ(form.PortNumber(), 0);
  form.close();
  EXPECT_EQ(IniBytes(), "COM0\r\n");
}

TEST_F(FoundPorts, aRestoredPortThatIsGoneKeepsItsLineAndStaysInTheMenu) {
  const std::string gone = Missing();
  WriteIni("COM0\r\nPORT=" + gone + "\r\n");
  TForm1& form = StartWindow();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(gone + " lässt sich nicht öffnen: ", 0), 0u) << errors[0];
  EXPECT_FALSE(form_->Port().PortIsOpen());
  const QAction* item = FoundItem(form, gone);
  ASSERT_NE(item, nullptr) << "the chosen port vanished from the menu";
  EXPECT_NE(item->text().toStdString().find("nicht gefunden"), std::string::npos);
  EXPECT_FALSE(item->isChecked());
  form.close();
  EXPECT_EQ(IniBytes(), "COM0\r\nPORT=" + gone + "\r\n");
}

// Whichever way the port failed to open, a command says so instead of
// sending the user to check wiring and power.
TEST_F(FoundPorts, aCommandOnAPortThatNeverOpenedSaysThePortsReason) {
  struct Case {
    const char* name;
    std::string ini;
    std::string says;
  };
  const std::string gone = Missing();
  const Case cases[] = {
      {"COM5, missing", "COM5\r\n", "COM5 lässt sich nicht öffnen: " + gone + " nicht vorhanden ("},
      {"a found port, missing", "COM0\r\nPORT=" + gone + "\r\n",
       gone + " lässt sich nicht öffnen: nicht vorhanden ("},
      {"no port chosen", "COM0\r\n", "Kein Port gewählt: im Menü COM einen Port wählen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    TForm1& form = StartWindow();
    ASSERT_FALSE(form_->Port().PortIsOpen());
    for (const char* command : {"flash", "fuses"}) {
      SCOPED_TRACE(command);
      errors.clear();
      if (std::string(command) == "flash") {
        Upload(form, Fixture("blink_2k.hex"));
        EXPECT_EQ(form.Edit6->text().toStdString(), "  Fehler");
      } else {
        form.ButtonKalClick();  // disabled on the page; the handler still refuses sensibly
      }
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(c.says, 0), 0u) << errors[0];
      EXPECT_EQ(errors[0].find(kNoAnswer), std::string::npos) << errors[0];
    }
    form_.reset();
  }
}

}  // namespace
}  // namespace korvane
