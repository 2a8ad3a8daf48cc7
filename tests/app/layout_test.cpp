// SPDX-License-Identifier: GPL-3.0-or-later
// The window as built from its layout resource: every control's name, kind,
// parent, position, size and caption, the menus, the frame and the fonts.
#include <QAction>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "tests/app/window_fixture.h"

namespace korvane {
namespace {

using Layout = testing::Window;

// Marks a width or height the geometry check skips, because it follows from the caption and the
// font in use. Left and top are compared even for such a control.
constexpr int kAuto = -1;  // sized by its text

// One expected control. Left and top count from the parent's corner, as QWidget::x() and y() do,
// so a control inside a panel is not placed in window coordinates. For the caption, "" demands an
// empty text, while nullptr skips the comparison.
struct Control {
  const char* name;
  const char* kind;
  const char* parent;
  int left, top, width, height;
  const char* caption;  // text or title; nullptr where the control has none
};

// clang-format off
const Control kControls[] = {
  {"TabControl1",   "korvane::TabControl", "ClientArea",     0,   0, 497, 385, nullptr},
  {"PanelStart",    "QFrame",         "TabControl1",   0,  24, 465, 345, nullptr},
  {"Image1",        "QLabel",         "PanelStart",   64,  48, 361, 297, ""},
  {"PanelProgram",  "QFrame",         "TabControl1",   8,  24, 473, 297, nullptr},
  {"GroupBox1",     "QGroupBox",      "PanelProgram", 24,  24, 425, 121, ""},
  {"ProgramHex",    "QPushButton",    "GroupBox1",    24,  40, 201,  33, "Fuses: Externer Quarz"},
  {"Edit4",         "QLineEdit",      "GroupBox1",   312,  52,  73,  21, " "},
  {"GroupBox2",     "QGroupBox",      "PanelProgram", 24, 168, 425, 121, ""},
  {"ButtonKal",     "QPushButton",    "GroupBox2",    24,  40, 201,  33, "Fuses: Interner Oszillator 8 MHz"},
  {"Edit5",         "QLineEdit",      "GroupBox2",   312,  44,  73,  21, " "},
  {"PanelUpload",   "QFrame",         "TabControl1",  16,  24, 473, 337, nullptr},
  {"Memo1",         "QPlainTextEdit", "PanelUpload",  16,  16, 441, 225, ""},
  {"ProgressBar2",  "QProgressBar",   "PanelUpload",  16, 264, 441,  17, nullptr},
  {"Upload",        "QPushButton",    "PanelUpload",  16, 296, 121,  33, "HEX  >  Flash"},
  {"Edit6",         "QLineEdit",      "PanelUpload", 352, 304,  73,  21, " "},
  {"PanelTerminal", "QFrame",         "TabControl1",   8,  32, 473, 305, nullptr},
  {"Label8",        "QLabel",         "PanelTerminal", 16,   4, kAuto, kAuto, "Bytes senden"},
  {"MemoBinOut",    "QPlainTextEdit", "PanelTerminal", 16,  24,  81, 121, ""},
  {"Label9",        "QLabel",         "PanelTerminal", 112,  4, kAuto, kAuto, "Bytes empfangen"},
  {"MemoBinIn",     "QPlainTextEdit", "PanelTerminal", 112, 24, 273, 121, ""},
  {"Label10",       "QLabel",         "PanelTerminal", 16, 156, kAuto, kAuto, "Text senden"},
  {"MemoTextOut",   "QPlainTextEdit", "PanelTerminal", 16, 176, 185, 121, ""},
  {"Label11",       "QLabel",         "PanelTerminal", 224, 156, kAuto, kAuto, "Text empfangen"},
  {"MemoTextIn",    "QPlainTextEdit", "PanelTerminal", 216, 176, 169, 121, ""},
  {"BaudSel",       "QComboBox",      "PanelTerminal", 400, 36,  57,  21, "9600"},
  {"Label2",        "QLabel",         "PanelTerminal", 400, 65, kAuto, kAuto, "Baud"},
  {"Clear",         "QPushButton",    "PanelTerminal", 392, 240, 73,  25, "Clear"},
};
// clang-format on

QString Caption(const QWidget* w) {
  // A group box keeps its caption as a title, a memo as plain text and a combo box as its current
  // entry; none of these has a "text" property. Labels, buttons and line edits do, so they fall
  // through to the last line. A control without that property would yield an empty string there,
  // the same as an empty caption.
  if (auto* box = qobject_cast<const QGroupBox*>(w)) return box->title();
  if (auto* memo = qobject_cast<const QPlainTextEdit*>(w)) return memo->toPlainText();
  if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText();
  return w->property("text").toString();
}

// Drives the whole comparison from kControls: a control moved, renamed or re-captioned in the
// window needs its row changed as well.
TEST_F(Layout, everyControlHasItsNameKindParentGeometryAndCaption) {
  TForm1& form = Start();
  for (const Control& c : kControls) {
    SCOPED_TRACE(c.name);
    // The search goes through all depths, so it finds a control even under the wrong parent; the
    // parent is compared separately below.
    auto* w = form.findChild<QWidget*>(c.name);
    // A missing control ends the test here, since the lines below dereference the pointer. The
    // rows after it are then not compared.
    ASSERT_NE(w, nullptr);
    // The meta object gives the exact class with its namespace, hence "korvane::TabControl" in the
    // table. A subclass with its own Q_OBJECT would fail where its base is named.
    EXPECT_STREQ(w->metaObject()->className(), c.kind);
    ASSERT_NE(w->parentWidget(), nullptr);
    EXPECT_EQ(w->parentWidget()->objectName().toStdString(), c.parent);
    EXPECT_EQ(w->x(), c.left);
    EXPECT_EQ(w->y(), c.top);
    if (c.width != kAuto) {
      EXPECT_EQ(w->width(), c.width);
    }
    if (c.height != kAuto) {
      EXPECT_EQ(w->height(), c.height);
    }
    // The null test must come first: comparing a std::string with a null pointer is undefined.
    if (c.caption != nullptr) {
      EXPECT_EQ(Caption(w).toStdString(), c.caption);
    }
  }
}

TEST_F(Layout, controlsCarryTheirSettings) {
  TForm1& form = Start();
  EXPECT_FALSE(form.ProgramHex->isEnabled());
  EXPECT_FALSE(form.ButtonKal->isEnabled());
  EXPECT_TRUE(form.Upload->isEnabled());

  for (QPlainTextEdit* memo :
       {form.Memo1, form.MemoBinOut, form.MemoBinIn, form.MemoTextOut, form.MemoTextIn}) {
    SCOPED_TRACE(memo->objectName().toStdString());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
  EXPECT_FALSE(form.Memo1->isReadOnly());
  EXPECT_FALSE(form.MemoBinOut->isReadOnly());
  EXPECT_FALSE(form.MemoTextOut->isReadOnly());
  EXPECT_TRUE(form.MemoBinIn->isReadOnly());
  EXPECT_TRUE(form.MemoTextIn->isReadOnly());
  // A field that only shows a result takes no typing.
  for (QLineEdit* result : {form.Edit4, form.Edit5, form.Edit6}) {
    SCOPED_TRACE(result->objectName().toStdString());
    EXPECT_TRUE(result->isReadOnly());
    // The field starts as a single blank, so typed letters would lengthen it and the backspace
    // would empty it. Still finding " " afterwards shows that neither got through.
    result->setFocus();
    QTest::keyClicks(result, "ok, glaub mir");
    QTest::keyClick(result, Qt::Key_Backspace);
    EXPECT_EQ(result->text().toStdString(), " ");
  }

  EXPECT_EQ(form.ProgressBar2->minimum(), 0);
  EXPECT_EQ(form.ProgressBar2->value(), 0);

  EXPECT_TRUE(form.BaudSel->isEditable());
  QStringList items;
  // Joining the entries compares their number, text and order in one go. The order matters to code
  // that selects a rate by index: 9600 is entry 5 and 115200 is entry 8.
  for (int i = 0; i < form.BaudSel->count(); ++i) items << form.BaudSel->itemText(i);
  EXPECT_EQ(items.join(' ').toStdString(), "300 600 1200 2400 4800 9600 19200 38400 115200");

  ASSERT_NE(form.Timer1, nullptr);
  EXPECT_EQ(form.Timer1->interval(), 100);

  ASSERT_EQ(form.TabControl1->count(), 4);
  // Pages are selected by index elsewhere in the tests, so this order is relied on: 1 is Fuses, 2
  // is Flash and 3 is Terminal.
  EXPECT_EQ(form.TabControl1->TabTexts().join('|').toStdString(), "Start|Fuses|Flash|Terminal");
  EXPECT_EQ(form.TabControl1->currentIndex(), 0);
}

// Plays a real hover instead of reading the tool tip property, because the buttons are disabled
// and the tip must still appear on them.
TEST_F(Layout, disabledPresetButtonsSayWhyWhereTheUserHovers) {
  TForm1& form = Start();
  // The preset buttons sit on the Fuses page, which has to be showing before the pointer can rest
  // on them.
  form.TabControl1->setCurrentIndex(1);
  form.activateWindow();
  // By default Qt shows tool tips only in an active window, so hovering before activation could
  // leave the wait below without a tip.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  struct Hover {
    QPushButton* button;
    const char* command;
  };
  for (const Hover& h : {Hover{form.ProgramHex, "korvane-cli fuses crystal"},
                         Hover{form.ButtonKal, "korvane-cli fuses internal8"}}) {
    SCOPED_TRACE(h.button->objectName().toStdString());
    ASSERT_FALSE(h.button->isEnabled());
    QToolTip::hideText();  // it goes after a moment
    // Polls in 50 ms steps for at most 3 s. A tip left from the previous button would end the
    // later wait at once and its text would be read for this one.
    for (int waited = 0; waited < 3000 && QToolTip::isVisible(); waited += 50) QTest::qWait(50);
    ASSERT_FALSE(QToolTip::isVisible());
    // Parks the pointer in the corner of the tab control first, so that the next move really
    // enters the button.
    QTest::mouseMove(form.TabControl1, QPoint(2, 2));
    QTest::mouseMove(h.button, h.button->rect().center());
    // What a user sees after resting the pointer there a moment.
    for (int waited = 0; waited < 3000 && !QToolTip::isVisible(); waited += 50) QTest::qWait(50);
    ASSERT_TRUE(QToolTip::isVisible());
    const std::string tip = QToolTip::text().toStdString();
    EXPECT_NE(tip.find("Im Fenster gesperrt: falsche Fuses können den Chip unerreichbar machen."),
              std::string::npos)
        << tip;
    // The command differs between the two buttons, so this also proves the tip belongs to the
    // button under the pointer.
    EXPECT_NE(tip.find(std::string("Setzen mit: ") + h.command), std::string::npos) << tip;
  }
  // Tool tips are shared by the whole application; the last one is taken down so it does not
  // outlast this test.
  QToolTip::hideText();
}

// Checks the menus in two ways: the order is read from the bar into one flat list, and the
// properties are looked up by object name. The table rows must therefore stand in display order.
TEST_F(Layout, menusHoldTheirItemsInOrder) {
  struct Item {
    const char* menu;
    const char* title;
    const char* item;
    const char* caption;
    bool checkable;
  };
  // clang-format off
  const Item kItems[] = {
    {"Datei",  "Datei", "beenden1", "Beenden", false},
    {"COM1",   "COM",   "Com11",    "COM1:",   true},
    {"COM1",   "COM",   "COM21",    "COM2:",   true},
    {"COM1",   "COM",   "COM31",    "COM3:",   true},
    {"COM1",   "COM",   "COM41",    "COM4:",   true},
    {"COM1",   "COM",   "COM51",    "COM5:",   true},
    {"COM1",   "COM",   "COM61",    "COM6:",   true},
    {"COM1",   "COM",   "COM71",    "COM7:",   true},
    {"COM1",   "COM",   "COM81",    "COM8:",   true},
    {"COM1",   "COM",   "COM91",    "COM9:",   true},
    {"Hilfe1", "Hilfe", "ber1",     "über...", false},
  };
  // clang-format on
  TForm1& form = Start();
  ASSERT_EQ(form.menuBar()->objectName().toStdString(), "MainMenu1");

  // The bar shows the three menus in this order, each with its items in order.
  std::vector<std::string> bar;
  // Entries have the form menu/item by object name. An action without a name, such as a separator,
  // leaves only the menu and the slash.
  std::vector<std::string> seen;
  for (QAction* top : form.menuBar()->actions()) {
    QMenu* menu = top->menu();
    ASSERT_NE(menu, nullptr);
    bar.push_back(menu->objectName().toStdString() + "=" + menu->title().toStdString());
    for (QAction* a : menu->actions())
      seen.push_back(menu->objectName().toStdString() + "/" + a->objectName().toStdString());
  }
  EXPECT_EQ(bar, (std::vector<std::string>{"Datei=Datei", "COM1=COM", "Hilfe1=Hilfe"}));

  std::vector<std::string> expected;
  for (const Item& i : kItems) {
    SCOPED_TRACE(i.item);
    // With the extra entry added below, the list runs "COM1/COM91", "COM1/", "Hilfe1/ber1":
    // exactly one unnamed entry is expected after the ninth port.
    expected.push_back(std::string(i.menu) + "/" + i.item);
    auto* menu = form.findChild<QMenu*>(i.menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), i.title);
    auto* action = form.findChild<QAction*>(i.item);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().toStdString(), i.caption);
    EXPECT_EQ(action->isCheckable(), i.checkable);
    // Below the nine, a separator and the ports found on the machine.
    if (std::string(i.item) == "COM91") expected.push_back("COM1/");
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(Layout, windowHasItsCaptionPlaceAndFixedClientArea) {
  TForm1& form = Start();
  EXPECT_EQ(form.objectName().toStdString(), "TForm1");
  EXPECT_EQ(form.windowTitle().toStdString(), "Korvane");
  // For a top-level window pos() includes the frame, so this is the outer corner and not that of
  // the client area.
  EXPECT_EQ(form.pos(), QPoint(259, 139));
  EXPECT_EQ(form.centralWidget()->size(), QSize(493, 385));
  // The client area begins directly below the menu bar, whose height depends on the style and font
  // and so is not written as a number.
  EXPECT_EQ(form.centralWidget()->y(), form.menuBar()->height());
  // Not resizable: the window cannot grow or shrink.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  // Equal minimum and maximum sizes make Qt clamp this request. Events are processed before
  // measuring, so a layout change still pending would show up.
  form.resize(800, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.centralWidget()->size(), QSize(493, 385));
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
}

// Separates the font asked for from the one found: the names and sizes are compared on the
// request, the glyphs and the pitch on what the machine supplies.
TEST_F(Layout, fontsAreAskedForByNameAndUmlautsHaveGlyphs) {
  TForm1& form = Start();
  struct Wanted {
    QWidget* widget;
    const char* family;
    int points;
  };
  for (const Wanted& w :
       {Wanted{&form, "MS Sans Serif", 8}, Wanted{form.Memo1, "Courier", 8},
        Wanted{form.Label8, "MS Sans Serif", 8}, Wanted{form.Label2, "MS Sans Serif", 10}}) {
    SCOPED_TRACE(w.widget->objectName().toStdString());
    // QFont::family() returns the requested name even where that font is not installed, so this
    // holds on machines without it.
    EXPECT_EQ(w.widget->font().family().toStdString(), w.family);
    EXPECT_EQ(w.widget->font().pointSize(), w.points);
  }
  // Whatever face stands in must draw the about item's umlaut, and the
  // listing's must keep its columns.
  const QFont menuFont = form.findChild<QMenu*>("Hilfe1")->font();
  // 0x00FC is the ü that begins the caption "über...". The menu's font is tested apart from the
  // window's, as the two can differ.
  EXPECT_TRUE(QFontMetrics(menuFont).inFontUcs4(0x00FC))
      << QFontInfo(menuFont).family().toStdString();
  EXPECT_TRUE(QFontMetrics(form.font()).inFontUcs4(0x00FC));
  // QFontInfo describes the font actually matched, whereas QFont would only repeat the request.
  EXPECT_TRUE(QFontInfo(form.Memo1->font()).fixedPitch())
      << QFontInfo(form.Memo1->font()).family().toStdString();
}

}  // namespace
}  // namespace korvane
