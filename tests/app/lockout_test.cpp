// While a Flash or Fuses command runs it lets waiting events through; those
// must not start a second command, switch the port or close the window
// under it. The events are queued before the command starts, so they run
// exactly where the command lets events through.
#include <QAction>
#include <QMetaObject>
#include <QTimer>
#include <unistd.h>

#include <chrono>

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
    sim::ClearEvents();

    During(form, [&form] { form.Upload->click(); });
    During(form, [&form] { form.ProgramHexClick(); });
    During(form, [&form] { form.COM41->trigger(); });
    During(form, [&form] { form.TabControl1->setCurrentIndex(3); });
    During(form, [&form] { form.BaudSel->setCurrentIndex(8); });
    EXPECT_TRUE(Run(form, command));
    ExpectAllRanInside();

    EXPECT_EQ(presets.size(), command.flash ? 1u : 0u) << "a second flash command started";
    EXPECT_EQ(CountInstructions(0xAC, 0x80), command.flash ? 1 : 0) << "chip erases";
    EXPECT_EQ(CountInstructions(0xAC, 0xA8), command.flash ? 0 : 1) << "fuse writes";
    EXPECT_EQ(form.PortNumber(), 1);
    EXPECT_TRUE(form.Com11->isChecked());
    EXPECT_FALSE(form.COM41->isChecked());
    EXPECT_TRUE(PortIsOpen());
    EXPECT_EQ(form.TabControl1->currentIndex(), command.tab);
    EXPECT_FALSE(form.findChild<QWidget*>(command.panel)->isHidden());
    EXPECT_TRUE(form.PanelTerminal->isHidden());
    EXPECT_EQ(form.BaudSel->currentText().toStdString(), "9600");

    // Afterwards the window is as usual.
    form.TabControl1->setCurrentIndex(3);
    EXPECT_FALSE(form.PanelTerminal->isHidden());
    form.BaudSel->setCurrentIndex(8);
    EXPECT_EQ(form.BaudSel->currentText().toStdString(), "115200");
    EXPECT_TRUE(PortIsOpen());
    EXPECT_TRUE(form.Com11->isChecked());
    form.COM41->trigger();
    EXPECT_EQ(form.PortNumber(), 0);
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
      EXPECT_EQ(IniBytes(), std::optional<std::string>("COM1\r\n"));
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
    EXPECT_NE(notices[0].find("Der simulierte Chip wird von Prozess " + std::to_string(::getpid()) +
                              " benutzt"),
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
