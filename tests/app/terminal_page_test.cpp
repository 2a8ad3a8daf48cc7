// SPDX-License-Identifier: GPL-3.0-or-later
// The Terminal page: what its entry, the baud selector, the typing areas,
// the poll and the Clear button do to the port and to the views.
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTest>
#include <QTextLayout>
#include <sstream>

#include "tests/app/os_support.h"
#include "tests/app/window_fixture.h"
#include "tests/support/serial_fakes.h"

namespace korvane {
namespace {

using Calls = std::vector<std::string>;

// COM1 is a recording port here, so each reopen and its settings can be seen.
class TerminalPage : public testing::Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    line = std::make_shared<fakes::FakeLine>();
    registry.Backend("fake", fakes::FakeBackend(line));
    registry.MapDevice(1, "fake");
  }

  TForm1& EnterTerminal() {
    TForm1& form = Start();
    form.TabControl1->setCurrentIndex(3);
    return form;
  }

  // Types into a text area as a user would, one key at a time.
  static void Type(QWidget* widget, const std::string& keys) {
    for (char k : keys) {
      if (k == '\r') {
        QTest::keyClick(widget, Qt::Key_Return);
      } else {
        QTest::keyClicks(widget, QString(QChar(k)));
      }
    }
  }

  std::shared_ptr<fakes::FakeLine> line;
};

TEST_F(TerminalPage, entryReopensAt9600WithLongTimeoutsAndPurges) {
  TForm1& form = Start();
  form.BaudSel->setCurrentText("115200");
  line->calls.clear();
  line->applied.clear();
  form.TabControl1->setCurrentIndex(3);

  ASSERT_EQ(line->applied.size(), 1u);
  EXPECT_EQ(line->applied[0].baud, 9600u);
  EXPECT_EQ(form.BaudSel->currentText(), "115200");  // the selector keeps its text
  EXPECT_EQ(fakes::Describe(line->timeouts), "1/1/300/10/300");
  ASSERT_GE(line->calls.size(), 2u);
  EXPECT_EQ((Calls(line->calls.end() - 2, line->calls.end())),
            (Calls{"PurgeOutput", "PurgeInput"}));
  EXPECT_TRUE(form.Com11->isChecked());
}

TEST_F(TerminalPage, chosenBaudReopensWithShortTimeoutsAndTheTargetRunning) {
  TForm1& form = EnterTerminal();
  form.Com11->setChecked(false);  // the marks are the menu's, not the selector's
  line->calls.clear();
  form.BaudSel->setCurrentIndex(form.BaudSel->findText("115200"));

  ASSERT_FALSE(line->applied.empty());
  EXPECT_EQ(line->applied.back().baud, 115200u);
  EXPECT_EQ(fakes::Describe(line->timeouts), "1/1/2/10/2");
  EXPECT_EQ(line->calls.back(), "Escape 3");  // RTS on: the target runs
  EXPECT_TRUE(form.Timer1->isActive());
  EXPECT_FALSE(form.Com11->isChecked());
}

TEST_F(TerminalPage, eachKeystrokeInTheSelectorReopensWithTheWholeText) {
  TForm1& form = EnterTerminal();
  form.BaudSel->lineEdit()->clear();
  line->applied.clear();
  QTest::keyClicks(form.BaudSel->lineEdit(), "19200");
  std::vector<uint32_t> bauds;
  for (const auto& s : line->applied) bauds.push_back(s.baud);
  EXPECT_EQ(bauds, (std::vector<uint32_t>{1, 19, 192, 1920, 19200}));
}

TEST_F(TerminalPage, aRefusedRateIsToldOnceTypingEndsNotOnTheWay) {
  TForm1& form = EnterTerminal();
  ASSERT_TRUE(errors.empty());
  line->failing.insert("SetSettings");  // a port that takes no rate at all
  QLineEdit* field = form.BaudSel->lineEdit();
  field->clear();
  QTest::keyClicks(field, "19200");  // a listed rate: told when it is complete
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("COM1 nimmt 19200 Baud nicht an: fake ", 0), 0u) << errors[0];
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(errors.size(), 1u) << "told again";

  // Taken again, then a rate of the user's own that is refused as well.
  line->failing.clear();
  form.BaudSel->setCurrentIndex(form.BaudSel->findText("9600"));
  line->failing.insert("SetSettings");
  field->clear();
  QTest::keyClicks(field, "57600");
  EXPECT_EQ(errors.size(), 1u);
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].rfind("COM1 nimmt 57600 Baud nicht an: fake ", 0), 0u) << errors[1];
}

TEST_F(TerminalPage, typedNumbersAndTextGoOutAndStayVisible) {
  TForm1& form = EnterTerminal();
  line->output.clear();
  Type(form.MemoBinOut, "300\r65\r\r");
  Type(form.MemoTextOut, "Hi\r");
  EXPECT_EQ(line->output, (std::vector<uint8_t>{255, 65, 0, 'H', 'i', 13}));
  EXPECT_EQ(form.MemoBinOut->toPlainText().toStdString(), "300\n65\n\n");
  EXPECT_EQ(form.MemoTextOut->toPlainText().toStdString(), "Hi\n");
}

TEST_F(TerminalPage, pollShowsReceivedBytesAsNumbersAndText) {
  TForm1& form = EnterTerminal();
  for (uint8_t b : {72, 105, 13, 10, 0, 100}) line->input.push_back(b);
  form.Timer1Timer();
  EXPECT_EQ(form.MemoBinIn->toPlainText().toStdString(), "72 105 13 10 0 100 ");
  EXPECT_EQ(form.MemoTextIn->toPlainText().toStdString(), "Hi\nd");
  for (int i = 0; i < 11; ++i) line->input.push_back(100);
  form.Timer1Timer();
  EXPECT_EQ(form.MemoBinIn->document()->blockCount(), 2);

  form.TerminalModel().DecimalKey('7');
  QTest::mouseClick(form.Clear, Qt::LeftButton);
  for (QPlainTextEdit* memo : {form.MemoBinOut, form.MemoBinIn, form.MemoTextOut, form.MemoTextIn})
    EXPECT_TRUE(memo->toPlainText().isEmpty());
  EXPECT_EQ(form.TerminalModel().BinLine(), 0);
  EXPECT_EQ(form.TerminalModel().DecimalEntry(), 7);  // Clear leaves the number being typed
}

// The page looks as laid out until a receive error happens; then a small
// label under "Baud" tells of it, until Clear or the next entry.
TEST_F(TerminalPage, receiveErrorsShowUnderTheBaudLabelUntilClearOrReentry) {
  line->receiveErrors = platform::ReceiveErrorCounts{};
  TForm1& form = EnterTerminal();
  auto* label = form.PanelTerminal->findChild<QLabel*>("LabelReceiveErrors");
  ASSERT_NE(label, nullptr);
  form.Timer1Timer();
  EXPECT_TRUE(label->isHidden());

  line->receiveErrors->framing = 2;
  line->receiveErrors->overrun = 1;
  form.Timer1Timer();
  EXPECT_FALSE(label->isHidden());
  EXPECT_EQ(label->text().remove(QChar::SoftHyphen).toStdString(),
            "Empfangsfehler: 3 (2 Rahmen, 1 Überlauf)");

  QTest::mouseClick(form.Clear, Qt::LeftButton);
  EXPECT_TRUE(label->isHidden());

  // The longest text of any likely count still shows whole in free space.
  line->receiveErrors->framing = 100;
  line->receiveErrors->parity = 100;
  line->receiveErrors->overrun = 100;
  form.Timer1Timer();
  ASSERT_FALSE(label->isHidden());
  QTextLayout layout(label->text(), label->font());
  QTextOption wrapped;
  wrapped.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(wrapped);
  layout.beginLayout();
  qreal height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(label->contentsRect().width());
    EXPECT_LE(line.naturalTextWidth(), label->contentsRect().width())
        << label->text().mid(line.textStart(), line.textLength()).toStdString();
    height += line.height();
  }
  layout.endLayout();
  EXPECT_LE(height, label->contentsRect().height());
  EXPECT_EQ(label->font().family(), form.Label8->font().family());
  EXPECT_EQ(label->font().pointSize(), 8);
  EXPECT_GE(label->geometry().top(), form.Label2->geometry().bottom());
  EXPECT_TRUE(form.PanelTerminal->contentsRect().contains(label->geometry()));
  for (QObject* child : form.PanelTerminal->children()) {
    const auto* other = qobject_cast<const QWidget*>(child);
    if (other == nullptr || other == label) continue;
    EXPECT_FALSE(other->geometry().intersects(label->geometry()))
        << other->objectName().toStdString();
  }

  form.TabControl1->setCurrentIndex(0);
  form.TabControl1->setCurrentIndex(3);
  EXPECT_TRUE(label->isHidden());
}

class TerminalOnSim : public testing::Window {};

TEST_F(TerminalOnSim, theSimulatedTargetEchoesWhatIsTyped) {
  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(3);
  QTest::keyClicks(form.MemoTextOut, "Hallo");
  Form().Port().ClockDelay(100);
  form.Timer1Timer();
  EXPECT_EQ(form.MemoTextIn->toPlainText().toStdString(), "Hallo");
}

// The program written on the Flash page runs once the Terminal page lets the
// target go: its lines show, and a typed key comes back from it.
TEST_F(TerminalOnSim, showsTheOutputOfTheProgramWrittenOnTheFlashPage) {
  if (!sim::FirmwareAvailable()) GTEST_SKIP() << "this build runs no program on the simulated chip";
  sim::Options options;
  options.target = sim::TargetProgram::Firmware;
  sim::Install(options);
  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(2);
  files = {std::string(KORVANE_SOURCE_DIR) + "/examples/hello.hex"};
  QTest::mouseClick(form.Upload, Qt::LeftButton);
  ASSERT_EQ(form.Edit6->text().toStdString(), "   ok") << (errors.empty() ? "" : errors[0]);

  form.TabControl1->setCurrentIndex(3);
  form.Timer1->stop();  // the test ticks it on the simulator's clock
  const auto shown = [&] { return form.MemoTextIn->toPlainText().toStdString(); };
  const double entered = Form().Port().ClockMs();
  while (shown().find("Hallo von Korvane") == std::string::npos &&
         Form().Port().ClockMs() - entered < 3000) {
    Form().Port().ClockDelay(100);
    form.Timer1Timer();
  }
  EXPECT_NE(shown().find("Hallo von Korvane"), std::string::npos) << shown();
  EXPECT_EQ(shown().find('#'), std::string::npos);
  QTest::keyClicks(form.MemoTextOut, "#");
  Form().Port().ClockDelay(100);
  form.Timer1Timer();
  EXPECT_NE(shown().find('#'), std::string::npos) << shown();
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(TerminalOnSim, floodAt115200IsShownCompleteWithShortTicksAndBoundedViews) {
  TForm1& form = Start();
  form.TabControl1->setCurrentIndex(3);
  form.BaudSel->setCurrentIndex(form.BaudSel->findText("115200"));
  form.Timer1->stop();  // the test ticks it on the simulator's clock

  std::vector<uint8_t> sent(20000);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7 + i / 300);
  sim::TargetSend(sent);
  // A tick holds the window up for as long as it works; counted in the
  // window thread's own time, which other programs on a busy machine do not
  // lengthen.
  double longestMs = 0;
  while (sim::TargetPending() > 0) {
    Form().Port().ClockDelay(100);
    const double start = testing::ThreadCpuMs();
    form.Timer1Timer();
    longestMs = std::max(longestMs, testing::ThreadCpuMs() - start);
  }
  EXPECT_LT(longestMs, 50.0);
  RecordProperty("longest_tick_us", static_cast<int>(longestMs * 1000));
  std::istringstream shown(form.MemoBinIn->toPlainText().toStdString());
  std::vector<uint8_t> got;
  for (int v; shown >> v;) got.push_back(static_cast<uint8_t>(v));
  EXPECT_EQ(got, sent);

  // A sender that does not stop: the views keep their last lines only.
  sim::TargetSend(std::vector<uint8_t>(1'000'000, 'x'));
  while (sim::TargetPending() > 0) {
    Form().Port().ClockDelay(100);
    form.Timer1Timer();
  }
  // Far more lines than that were received; each view shows its last 10,000.
  EXPECT_EQ(form.MemoBinIn->document()->blockCount(), 10000);
  EXPECT_EQ(form.MemoTextIn->document()->blockCount(), 10000);
  EXPECT_EQ(form.MemoBinIn->document()->blockCount(),
            static_cast<int>(form.TerminalModel().BinLines().size()));
  EXPECT_EQ(form.MemoTextIn->document()->lastBlock().text().toStdString(),
            form.TerminalModel().TextLines().back());
}

}  // namespace
}  // namespace korvane
