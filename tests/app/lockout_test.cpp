// SPDX-License-Identifier: GPL-3.0-or-later
// While a Flash or Fuses command runs the window keeps answering: events
// run at the command's fixed points and at each page of a flash write. Tabs
// switch at once; nothing may start a second command, switch the port or
// close the window under it, and nothing refused runs afterwards. Events
// queued before a command starts run at its first such point; events posted
// from the progress bar run between pages.
#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <chrono>

#include "isp/messages.h"
#include "sim/file_lock.h"
#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

struct Command {
  const char* name;
  int tab;
  const char* panel;
  bool flash;
};
const Command kCommands[] = {
    {"flash", 2, "PanelUpload", true},
    {"fuses", 1, "PanelProgram", false},
};

class Running : public testing::Window {
 protected:
  // Queues `event`; it counts as seen only when it ran inside the command.
  void During(TForm1& form, std::function<void()> event) {
    ++queued_;
    QMetaObject::invokeMethod(
        &form,
        [this, &form, event] {
          if (form.CommandRunning()) ++ranInside_;
          event();
        },
        Qt::QueuedConnection);
  }

  // Runs the command to its end; true when it reported success.
  bool Run(TForm1& form, const Command& command) {
    if (command.flash) {
      files = {Fixture("blink_2k.hex")};
      form.Upload->click();
      return form.Edit6->text() == "   ok";
    }
    form.ButtonKalClick();
    return form.Edit5->text() == " ok ";
  }

  void ExpectAllRanInside() { EXPECT_EQ(ranInside_, queued_); }

  // Runs `event` from the event queue right after the flash write reports
  // page `page` written (not at the read-back, which counts again).
  static void AtPage(TForm1& form, int page, std::function<void()> event) {
    auto done = std::make_shared<bool>(false);
    QObject::connect(form.ProgressBar2, &QProgressBar::valueChanged, &form,
                     [&form, page, event, done](int value) {
                       if (*done || value != page) return;
                       *done = true;
                       QMetaObject::invokeMethod(&form, event, Qt::QueuedConnection);
                     });
  }

  // A click as the window system delivers it: through the event queue.
  static void PostClick(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QCoreApplication::postEvent(
        widget, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        widget, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
  }

 private:
  int queued_ = 0;
  int ranInside_ = 0;
};

TEST_F(Running, refusesSecondCommandsAndPortSwitches) {
  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.name);
    presets.clear();
    TForm1& form = Start();
    form.TabControl1->setCurrentIndex(command.tab);
    form.MemoTextIn->setPlainText("vorher");
    sim::ClearEvents();

    bool uploadEnabledMeanwhile = true;
    bool terminalShownMeanwhile = false;
    std::string memoMeanwhile;
    During(form, [&form] { form.Upload->click(); });
    During(form, [&form] { form.ProgramHexClick(); });
    During(form, [&form] { form.COM41->trigger(); });
    During(form, [&] {
      uploadEnabledMeanwhile = form.Upload->isEnabled();
      form.TabControl1->setCurrentIndex(3);
      terminalShownMeanwhile = !form.PanelTerminal->isHidden();
      memoMeanwhile = form.MemoTextIn->toPlainText().toStdString();
    });
    During(form, [&form] { form.BaudSel->setCurrentIndex(8); });
    EXPECT_TRUE(Run(form, command));
    ExpectAllRanInside();
    QCoreApplication::processEvents();

    EXPECT_EQ(presets.size(), command.flash ? 1u : 0u) << "a second flash command started";
    EXPECT_EQ(CountInstructions(0xAC, 0x80), command.flash ? 1 : 0) << "chip erases";
    EXPECT_EQ(CountInstructions(0xAC, 0xA8), command.flash ? 0 : 1) << "fuse writes";
    EXPECT_FALSE(uploadEnabledMeanwhile);
    EXPECT_TRUE(form.Upload->isEnabled());
    EXPECT_EQ(form.PortNumber(), 1);
    EXPECT_TRUE(form.Com11->isChecked());
    EXPECT_FALSE(form.COM41->isChecked());
    EXPECT_TRUE(Form().Port().PortIsOpen());
    EXPECT_EQ(form.BaudSel->currentText().toStdString(), "9600");
    // The Terminal page showed at once; its entry, which reopens the port,
    // waited for the end of the command (the write went through) and ran then.
    EXPECT_TRUE(terminalShownMeanwhile);
    EXPECT_EQ(memoMeanwhile, "vorher");
    EXPECT_EQ(form.TabControl1->currentIndex(), 3);
    EXPECT_TRUE(form.findChild<QWidget*>(command.panel)->isHidden());
    EXPECT_FALSE(form.PanelTerminal->isHidden());
    EXPECT_EQ(form.MemoTextIn->toPlainText().toStdString(), "");
    EXPECT_TRUE(form.Timer1->isActive());

    // Afterwards the window is as usual.
    form.TabControl1->setCurrentIndex(command.tab);
    form.TabControl1->setCurrentIndex(3);
    EXPECT_FALSE(form.PanelTerminal->isHidden());
    form.BaudSel->setCurrentIndex(8);
    EXPECT_EQ(form.BaudSel->currentText().toStdString(), "115200");
    EXPECT_TRUE(Form().Port().PortIsOpen());
    EXPECT_TRUE(form.Com11->isChecked());
    form.COM41->trigger();
    EXPECT_EQ(form.PortNumber(), 0);
    Stop();
  }
}

TEST_F(Running, clicksDuringAWriteSwitchTabsAtOnceAndStartNothing) {
  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(2);
  QTabBar* bar = form.TabControl1->Bar();
  int tabAtPage6 = -1;
  bool fusesShownAtPage6 = false;
  uint64_t bytesBefore = 0;
  AtPage(form, 3, [&] {
    PostClick(bar, bar->tabRect(1).center());
    PostClick(form.Upload, form.Upload->rect().center());
  });
  AtPage(form, 6, [&] {
    tabAtPage6 = form.TabControl1->currentIndex();
    fusesShownAtPage6 = !form.PanelProgram->isHidden() && form.PanelUpload->isHidden();
    PostClick(bar, bar->tabRect(3).center());
    bytesBefore = sim::Count().bytesWritten;
  });
  // On the Terminal page keys typed now would go out on the line that
  // clocks the chip.
  AtPage(form, 9, [&] { QTest::keyClicks(form.MemoTextOut, "xy"); });

  EXPECT_TRUE(Run(form, kCommands[0]));
  QCoreApplication::processEvents();
  EXPECT_EQ(tabAtPage6, 1);
  EXPECT_TRUE(fusesShownAtPage6);
  EXPECT_EQ(form.TabControl1->currentIndex(), 3);
  EXPECT_EQ(sim::Count().bytesWritten, bytesBefore) << "typed keys were sent during the write";
  EXPECT_EQ(form.MemoTextOut->toPlainText().toStdString(), "");
  EXPECT_EQ(presets.size(), 1u) << "the second click opened a file dialog";
  EXPECT_TRUE(errors.empty());
  // The chip holds the whole file.
  const std::vector<uint8_t> expected = ReadBytes(Fixture("blink_2k.bin"));
  const sim::ChipState chip = SavedChip();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), chip.flash.begin()));
}

TEST_F(Running, clickArrivingAsACommandEndsIsNotCarriedOutAfterIt) {
  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.name);
    presets.clear();
    TForm1& form = Start();
    form.TabControl1->setCurrentIndex(command.tab);
    // The outcome is shown just before the command lets the chip go.
    QLineEdit* outcome = command.flash ? form.Edit6 : form.Edit5;
    bool posted = false;
    QObject::connect(outcome, &QLineEdit::textChanged, &form, [&](const QString& text) {
      if (posted || text.trimmed() != "ok") return;
      posted = true;
      PostClick(form.Upload, form.Upload->rect().center());
    });
    EXPECT_TRUE(Run(form, command));
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted);
    EXPECT_EQ(presets.size(), command.flash ? 1u : 0u) << "the click opened a file dialog";
    Stop();
  }
}

// Assistive technology is answered at the write's fixed points as a mouse
// is: what it asks shows the write as it stands, a tab it presses opens at
// once, and a press of a command starts nothing, then or afterwards.
TEST_F(Running, accessibilityDuringAWriteIsAnsweredAndItsPressesStartNothing) {
  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(2);
  const auto press = [](QAccessibleInterface* item) {
    ASSERT_NE(item, nullptr);
    // A disabled button offers no action at all.
    if (QAccessibleActionInterface* actions = item->actionInterface())
      actions->doAction(QAccessibleActionInterface::pressAction());
  };
  const auto pressUpload = [&] { press(QAccessible::queryAccessibleInterface(form.Upload)); };
  std::string uploadName;
  bool uploadDisabled = false;
  double progressShown = -1;
  int tabAtPage6 = -1;
  AtPage(form, 3, [&] {
    QAccessibleInterface* upload = QAccessible::queryAccessibleInterface(form.Upload);
    uploadName = upload->text(QAccessible::Name).toStdString();
    uploadDisabled = upload->state().disabled;
    QAccessibleInterface* progress = QAccessible::queryAccessibleInterface(form.ProgressBar2);
    progressShown = progress->valueInterface()->currentValue().toDouble();
    press(QAccessible::queryAccessibleInterface(form.TabControl1->Bar())->child(1));
    pressUpload();
  });
  AtPage(form, 6, [&] {
    tabAtPage6 = form.TabControl1->currentIndex();
    pressUpload();
  });
  bool pressedAtTheEnd = false;
  QObject::connect(form.Edit6, &QLineEdit::textChanged, &form, [&](const QString& text) {
    if (pressedAtTheEnd || text.trimmed() != "ok") return;
    pressedAtTheEnd = true;
    pressUpload();
  });
  sim::ClearEvents();

  EXPECT_TRUE(Run(form, kCommands[0]));
  // A pressed button clicks a moment after the press.
  QTest::qWait(300);
  EXPECT_EQ(uploadName, "HEX  >  Flash");
  EXPECT_TRUE(uploadDisabled);
  EXPECT_EQ(progressShown, 3);
  EXPECT_EQ(tabAtPage6, 1);
  EXPECT_TRUE(pressedAtTheEnd);
  EXPECT_EQ(presets.size(), 1u) << "a press opened a second file dialog";
  EXPECT_EQ(CountInstructions(0xAC, 0x80), 1) << "chip erases";
  EXPECT_TRUE(errors.empty());
}

TEST_F(Running, closingDuringAWriteAndStoppingEndsItWithFehler) {
  struct Way {
    const char* name;
    void (*ask)(TForm1&);
  };
  const Way ways[] = {
      {"close box", [](TForm1& form) { form.close(); }},
      {"Beenden", [](TForm1& form) { form.beenden1->trigger(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::filesystem::remove(ChipFile());
    std::filesystem::remove(kSettingsFileName);
    errors.clear();
    questions.clear();
    notices.clear();
    stopWhenAsked = true;
    TForm1& form = Start();
    form.TabControl1->setCurrentIndex(2);
    AtPage(form, 3, [&form, &way] { way.ask(form); });

    EXPECT_FALSE(Run(form, kCommands[0]));
    EXPECT_EQ(form.Edit6->text().toStdString(), "  Fehler");
    EXPECT_EQ(questions.size(), 1u);
    ASSERT_EQ(errors.size(), 1u);
    FlashResult stopped;
    stopped.outcome = FlashOutcome::Stopped;
    stopped.pages = 32;
    stopped.pagesDone = 3;
    EXPECT_EQ(errors[0], FlashFailureText(stopped));
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(IniBytes(), "COM1\r\n" + FolderLine(Fixture("blink_2k.hex")));
    // Erased, and written up to where it stopped.
    const std::vector<uint8_t> blink = ReadBytes(Fixture("blink_2k.bin"));
    const sim::ChipState chip = SavedChip();
    EXPECT_TRUE(std::equal(blink.begin(), blink.begin() + 3 * 64, chip.flash.begin()));
    EXPECT_TRUE(std::all_of(chip.flash.begin() + 3 * 64, chip.flash.end(),
                            [](uint8_t b) { return b == 0xFF; }));
    Stop();
  }
}

TEST_F(Running, closingWaitsUntilTheCommandIsDone) {
  struct Way {
    const char* name;
    void (*ask)(TForm1&);
  };
  const Way ways[] = {
      {"close box", [](TForm1& form) { form.close(); }},
      {"Beenden", [](TForm1& form) { form.beenden1->trigger(); }},
  };
  for (const Command& command : kCommands) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(command.name) + ", " + way.name);
      std::filesystem::remove(kSettingsFileName);
      TForm1& form = Start();
      form.TabControl1->setCurrentIndex(command.tab);
      bool visibleMeanwhile = false;
      std::optional<std::string> iniMeanwhile = "unset";
      During(form, [&] {
        way.ask(form);
        visibleMeanwhile = form.isVisible();
        iniMeanwhile = IniBytes();
      });
      EXPECT_TRUE(Run(form, command));
      ExpectAllRanInside();
      EXPECT_TRUE(visibleMeanwhile);
      EXPECT_EQ(iniMeanwhile, std::nullopt);
      EXPECT_FALSE(form.isVisible());
      EXPECT_EQ(IniBytes(),
                "COM1\r\n" + (command.flash ? FolderLine(Fixture("blink_2k.hex")) : ""));
      // Only a flash write can be stopped, so only there is the user asked;
      // either way a note says why the window is still there.
      EXPECT_EQ(questions.size(), command.flash ? 1u : 0u);
      ASSERT_EQ(notices.size(), 2u);
      EXPECT_NE(notices[0].find("Das Fenster schließt, sobald"), std::string::npos) << notices[0];
      EXPECT_EQ(notices[1], "");
      EXPECT_TRUE(errors.empty());
      questions.clear();
      notices.clear();
      Stop();
    }
  }
}

TEST_F(Running, chipAnotherProcessHoldsIsWaitedForWithTheWindowAnswering) {
  // What another korvane-cli would hold: the lock beside the chip file.
  sim::FileLock other;
  int64_t holder = 0;
  std::string error;
  ASSERT_EQ(other.TryAcquire(ChipFile() + ".lock", &holder, &error), sim::FileLock::Result::Taken)
      << error;
  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.name);
    TForm1& form = Start();
    sim::ClearEvents();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(100);
    const auto start = std::chrono::steady_clock::now();

    EXPECT_FALSE(Run(form, command));

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 3.0);
    EXPECT_LT(seconds, 6.0);
    EXPECT_GE(ticks, 10) << "the window did not answer while it waited";
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("Der simulierte Chip wird von Prozess " +
                              std::to_string(QCoreApplication::applicationPid()) + " benutzt"),
              std::string::npos)
        << notices[0];
    EXPECT_EQ(notices[1], "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("nach 3 s aufgegeben"), std::string::npos) << errors[0];
    EXPECT_TRUE(Instructions().empty()) << "the chip was touched";
    notices.clear();
    errors.clear();
  }
}

}  // namespace
}  // namespace korvane
