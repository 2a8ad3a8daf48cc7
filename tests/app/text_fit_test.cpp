// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the window shows in a control of fixed size is drawn whole,
// with whatever face stands in for the one the layout asks for: measured
// with the control's own font against the room its style leaves for text,
// and for the fields also as they really draw it.
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include "app/program.h"
#include "isp/flash_writer.h"
#include "isp/fuse_writer.h"
#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

// In each language, as the program would start in it.
class TextFit : public testing::Window, public ::testing::WithParamInterface<Language> {
 protected:
  void SetUp() override {
    testing::Window::SetUp();
    ASSERT_TRUE(UseLanguage(GetParam())) << "no korvane_en.qm beside the test program";
  }
  void TearDown() override {
    testing::Window::TearDown();
    UseLanguage(Language::German);
  }
};

int Advance(const QWidget* w, const QString& text) {
  return qRound(QFontMetricsF(w->font()).horizontalAdvance(text));
}

// A push button draws its caption centred in its contents rect, clipped there.
int ButtonRoom(const QPushButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

// A line edit keeps two pixels either side inside its contents and scrolls
// as soon as the text and the cursor after it do not fit (".5200").
int LineEditRoom(const QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->hasFrame()
                         ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                         : 0;
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit) -
                         edit->textMargins();
  return contents.width() - 2 * 2 - 1;
}

int DrawnCursorX(QLineEdit* edit) {
  edit->grab();  // the scroll offset is worked out as it paints
  return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

// How far apart the field draws the start and the end of its text: the
// text's width, unless it had to scroll it.
int DrawnWidth(QLineEdit* edit) {
  edit->end(false);
  const int end = DrawnCursorX(edit);
  edit->home(false);
  return end - DrawnCursorX(edit);
}

void ExpectWhole(QLineEdit* edit, const QString& text) {
  SCOPED_TRACE('"' + text.toStdString() + '"');
  ASSERT_EQ(edit->text(), text);
  EXPECT_LE(Advance(edit, text), LineEditRoom(edit));
  EXPECT_EQ(DrawnWidth(edit), Advance(edit, text)) << "drawn scrolled";
}

TEST_P(TextFit, everyCaptionAndStatusTextIsDrawnWhole) {
  TForm1& form = Start();
  for (QPushButton* button : {form.ProgramHex, form.ButtonKal, form.Upload, form.Clear}) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_LE(Advance(button, button->text()), ButtonRoom(button)) << button->text().toStdString();
  }
  struct Field {
    QLineEdit* edit;
    std::vector<const char*> texts;  // as the core reports them, through Tr()
  };
  const Field fields[] = {
      {form.Edit4, {" ", kFuseOk, kFuseFailed}},
      {form.Edit5, {" ", kFuseOk, kFuseFailed}},
      {form.Edit6, {" ", kFlashBusy, kFlashOk, kFlashFailed}},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.edit->objectName().toStdString());
    for (const char* text : f.texts) {
      const QString shown = QString::fromStdString(Tr(text));
      f.edit->setText(shown);
      ExpectWhole(f.edit, shown);
    }
  }
}

TEST_P(TextFit, everyBaudRateShowsWholeInTheSelector) {
  TForm1& form = Start();
  QLineEdit* edit = form.BaudSel->lineEdit();
  ASSERT_NE(edit, nullptr);
  for (int i = 0; i < form.BaudSel->count(); ++i) {
    form.BaudSel->setCurrentIndex(i);
    ExpectWhole(edit, form.BaudSel->itemText(i));
  }
}

TEST_P(TextFit, labelsShowTheirTextAndStayClearOfTheirNeighbours) {
  TForm1& form = Start();
  for (QLabel* label : {form.Label8, form.Label9, form.Label10, form.Label11, form.Label2}) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_LE(Advance(label, label->text()), label->contentsRect().width());
    EXPECT_LE(QFontMetricsF(label->font()).height(), label->contentsRect().height());
    const QWidget* parent = label->parentWidget();
    EXPECT_TRUE(parent->contentsRect().contains(label->geometry()));
    for (const QObject* child : parent->children()) {
      const auto* other = qobject_cast<const QWidget*>(child);
      if (other == nullptr || other == label) continue;
      EXPECT_FALSE(other->geometry().intersects(label->geometry()))
          << other->objectName().toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFit,
                         ::testing::Values(Language::German, Language::English),
                         [](const ::testing::TestParamInfo<Language>& info) {
                           return info.param == Language::German ? "German" : "English";
                         });

}  // namespace
}  // namespace korvane
