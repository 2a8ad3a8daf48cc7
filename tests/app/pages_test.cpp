// SPDX-License-Identifier: GPL-3.0-or-later
// Switching pages: which panel shows, the terminal timer, and the Terminal
// page's entry actions each time it is chosen.
#include <QTabBar>
#include <QTest>

#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

using Pages = testing::Window;

// Joins the names of the panels that are not hidden with '+'. Two panels showing at once give
// "PanelStart+PanelProgram" and none gives an empty string, so comparing with a single name also
// proves that the other three are hidden.
std::string Shown(const TForm1& form) {
  std::string shown;
  for (const QFrame* panel :
       {form.PanelStart, form.PanelProgram, form.PanelUpload, form.PanelTerminal})
    if (!panel->isHidden()) {
      if (!shown.empty()) shown += '+';
      shown += panel->objectName().toStdString();
    }
  return shown;
}

TEST_F(Pages, eachTabShowsOnePanelAndSwitchesTheTimer) {
  struct Step {
    int index;
    const char* shown;
    bool timer;
  };
  // Every tab reached from every other at least once, Terminal twice.
  const Step steps[] = {
      {1, "PanelProgram", false}, {2, "PanelUpload", true},   {3, "PanelTerminal", true},
      {0, "PanelStart", false},   {3, "PanelTerminal", true}, {1, "PanelProgram", false},
      {2, "PanelUpload", true},   {0, "PanelStart", false},   {2, "PanelUpload", true},
      {1, "PanelProgram", false}, {0, "PanelStart", false},
  };
  TForm1& form = Start();
  // One form goes through all the rows, so each starts from the page the row before left: from 2
  // to 3 the timer has to keep running, from 3 to 0 it has to stop.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.index);
    form.TabControl1->setCurrentIndex(s.index);
    EXPECT_EQ(Shown(form), s.shown);
    EXPECT_EQ(form.Timer1->isActive(), s.timer);
  }
}

TEST_F(Pages, aClickOnATabSwitchesThePage) {
  TForm1& form = Start();
  QTabBar* bar = form.TabControl1->Bar();
  // tabRect() is in the bar's own coordinates, so the click has to go to the bar and not to
  // TabControl1.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(form.TabControl1->currentIndex(), 2);
  EXPECT_EQ(Shown(form), "PanelUpload");
}

TEST_F(Pages, everyTerminalEntryReopensThePortAndStartsAfresh) {
  TForm1& form = Start();
  auto fillMemos = [&form] {
    for (QPlainTextEdit* memo :
         {form.MemoBinOut, form.MemoBinIn, form.MemoTextOut, form.MemoTextIn})
      memo->setPlainText("72 105");
  };
  auto memosEmpty = [&form] {
    return form.MemoBinOut->toPlainText().isEmpty() && form.MemoBinIn->toPlainText().isEmpty() &&
           form.MemoTextOut->toPlainText().isEmpty() && form.MemoTextIn->toPlainText().isEmpty();
  };

  // Everything the entry should reset is made non-zero or non-empty first; otherwise the checks
  // after the switch would pass even if it cleared nothing.
  fillMemos();
  form.TerminalModel().DecimalKey('4');
  form.TerminalModel().ShowByte('H');
  form.TerminalModel().ShowByte('\r');
  ASSERT_EQ(form.TerminalModel().DecimalEntry(), 4);
  ASSERT_EQ(form.TerminalModel().TextLine(), 1);
  // The count keeps running, so only its growth across the switch shows that the port was opened
  // anew; Com11 being checked would not tell that from a port left open.
  uint64_t purges = sim::Count().purges;
  form.TabControl1->setCurrentIndex(3);
  EXPECT_TRUE(memosEmpty());
  EXPECT_EQ(form.TerminalModel().DecimalEntry(), 0);
  EXPECT_EQ(form.TerminalModel().BinLine(), 0);
  EXPECT_EQ(form.TerminalModel().TextLine(), 0);
  EXPECT_TRUE(form.Timer1->isActive());
  EXPECT_TRUE(form.Com11->isChecked());
  EXPECT_GT(sim::Count().purges, purges);

  // Second entry, via another page, with COM1 gone meanwhile: the entry
  // really reopens the port, and a failed reopen keeps the port number.
  form.TabControl1->setCurrentIndex(0);
  EXPECT_FALSE(form.Timer1->isActive());
  fillMemos();
  form.TerminalModel().DecimalKey('9');
  // Mapped before the switch, because the entry looks the device up when it reopens the port.
  registry.MapDevice(1, Missing());
  form.TabControl1->setCurrentIndex(3);
  EXPECT_TRUE(memosEmpty());
  EXPECT_TRUE(form.Timer1->isActive());
  EXPECT_FALSE(form.Com11->isChecked());
  // An entry that skipped the reopen would leave the earlier port open here.
  EXPECT_FALSE(Form().Port().PortIsOpen());
  EXPECT_EQ(form.TerminalModel().DecimalEntry(), 0);
  EXPECT_EQ(form.PortNumber(), 1);
  EXPECT_EQ(Shown(form), "PanelTerminal");

  // And back once it is there again.
  form.TabControl1->setCurrentIndex(2);
  registry.MapDevice(1, "sim");
  purges = sim::Count().purges;
  form.TabControl1->setCurrentIndex(3);
  // Nobody chose COM1 again: the entry gets there from the port number kept through the failure.
  EXPECT_TRUE(form.Com11->isChecked());
  EXPECT_GT(sim::Count().purges, purges);
}

}  // namespace
}  // namespace korvane
