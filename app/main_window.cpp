// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QPixmap>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <utility>

#include "app/documentation.h"
#include "app/jpeg_picture.h"
#include "app/program.h"
#include "app/settings_file.h"
#include "app/start_picture.h"
#include "app/terminal_page.h"
#include "ftdi/model_environment.h"
#include "i18n/language.h"
#include "isp/flash_writer.h"
#include "isp/messages.h"
#include "parts/parts.h"
#include "serial/port_list.h"
#include "serial/serial.h"
#include "sim/chip_file.h"
#include "terminal/terminal.h"

// Resources compiled into a static library stay out of the link unless
// something names them; this has to happen outside any namespace.
static void InitKorvaneResources() { Q_INIT_RESOURCE(korvane); }

namespace korvane {
namespace {

constexpr int kWindowLeft = 259;
constexpr int kWindowTop = 139;
constexpr int kTimer1IntervalMs = 100;
// Longest a poll may take: at 115200 baud a tick brings about 1150 bytes,
// far less than this shows; a flood beyond it waits for the next tick.
constexpr std::chrono::milliseconds kPollBudget{20};
constexpr int kBaud9600Item = 5;
const char* const kSelectBaud = "9600";  // what SelectPort opens at

constexpr int kTabStart = 0;
constexpr int kTabFuses = 1;
constexpr int kTabFlash = 2;
constexpr int kTabTerminal = 3;

const char* const kTitle = "Korvane";
// What an ftdi port name takes for a cable with TTL levels.
const char* const kTtlOption = ",ttl";
// How long a command waits for the simulated chip another process holds.
constexpr double kSharedChipWaitSeconds = 3;

// The window's own texts, marked here and translated where shown. Their
// context is the form's class name, the one lupdate files the form's texts
// and these calls under; tr() would look them up under "korvane::TForm1".
QString FormText(const char* german) { return QCoreApplication::translate("TForm1", german); }

// %3 and %4: where the manual and the licence text are, or their names
// alone for a program that came without them.
const char* const kAboutText = QT_TRANSLATE_NOOP(
    "TForm1",
    "Korvane %1\n"
    "Schreibt HEX-Dateien über einen passiven RS-232-Adapter in einen ATmega8\n"
    "oder einen dieser Chips (welcher es ist, sagt seine Signatur):\n%2.\n\n"
    "Anleitung: %3\n"
    "Lizenz: GPL-3.0-or-later (GNU General Public License, Version 3 oder später), "
    "Text in %4");

// The window does not write fuses: a wrong preset (an external clock that is
// not there) leaves a chip that no longer answers on this adapter.
const char* const kCrystalTip =
    QT_TRANSLATE_NOOP("TForm1",
                      "Im Fenster gesperrt: falsche Fuses können den Chip unerreichbar machen.\n"
                      "Setzen mit: korvane-cli fuses crystal");
const char* const kInternal8Tip =
    QT_TRANSLATE_NOOP("TForm1",
                      "Im Fenster gesperrt: falsche Fuses können den Chip unerreichbar machen.\n"
                      "Setzen mit: korvane-cli fuses internal8");

const char* const kStopQuestion =
    QT_TRANSLATE_NOOP("TForm1",
                      "Der Chip wird gerade beschrieben.\n"
                      "Jetzt abbrechen? Dann bleibt er gelöscht und nur zum Teil beschrieben.\n"
                      "Sonst schließt das Fenster, sobald das Schreiben fertig ist.");
const char* const kStopButton = QT_TRANSLATE_NOOP("TForm1", "Schreiben abbrechen");
const char* const kGoOnButton = QT_TRANSLATE_NOOP("TForm1", "Fertig schreiben");
const char* const kClosesAfterFlash =
    QT_TRANSLATE_NOOP("TForm1", "Das Fenster schließt, sobald das Schreiben fertig ist.");
const char* const kClosesAfterFuses = QT_TRANSLATE_NOOP(
    "TForm1", "Das Fenster schließt, sobald die Fuses geschrieben sind.");

// The file dialog's first filter; the same in every language.
const char* const kHexFilter = "Intel HEX (*.hex *.ihx)";
const char* const kAllFilesFilter = QT_TRANSLATE_NOOP("TForm1", "Alle Dateien (*)");

// Below this a narrowed text is no longer worth reading.
constexpr double kSmallestPoints = 6;

QString Text(const std::string& text) { return QString::fromStdString(text); }
// A status text of the core's, in the language the core shows it in.
QString CoreText(const char* german) { return Text(Tr(german)); }

bool WriteFailed(FlashCommandOutcome outcome) {
  // Before the write (no file, a file refused) the chip was not touched and
  // the dialog or the file's own message has said so.
  return outcome != FlashCommandOutcome::Cancelled &&
         outcome != FlashCommandOutcome::FileRejected && outcome != FlashCommandOutcome::Written;
}

// The width a push button leaves its caption: its contents rect, where the
// style draws the text centred and cuts it off.
int TextRoom(const QPushButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

// A line edit keeps 2 pixels either side of its text and scrolls the text
// once it and the cursor behind it do not fit.
constexpr int kLineEditMargins = 2 * 2 + 1;

int TextRoom(const QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->hasFrame()
                         ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                         : 0;
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit) -
                         edit->textMargins();
  return contents.width() - kLineEditMargins;
}

// An editable selector's text sits in a frameless line edit on its edit
// field; the field is taken from the style, as the selector places it only
// once it is shown.
int TextRoom(const QComboBox* combo) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.frame = combo->hasFrame();
  option.subControls = QStyle::SC_All;
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, combo);
  const QLineEdit* edit = combo->lineEdit();
  const QMargins margins = edit != nullptr ? edit->textMargins() : QMargins();
  return field.width() - margins.left() - margins.right() - kLineEditMargins;
}

// The layout was drawn for MS Sans Serif. Where a wider face stands in, a
// control whose texts would be cut narrows its own font: the face's width
// first (a condensed face where there is one), then its size.
void FitTexts(QWidget* widget, const QStringList& texts, int room) {
  const auto fits = [&texts, room](const QFont& font) {
    const QFontMetricsF metrics(font);
    return std::all_of(texts.begin(), texts.end(), [&metrics, room](const QString& text) {
      return qRound(metrics.horizontalAdvance(text)) <= room;
    });
  };
  QFont font = widget->font();
  if (fits(font) || font.pointSizeF() <= 0) return;
  for (double points = font.pointSizeF(); points >= kSmallestPoints; points -= 0.5) {
    for (const int stretch : {QFont::Unstretched, QFont::SemiCondensed, QFont::Condensed}) {
      font.setPointSizeF(points);
      font.setStretch(stretch);
      if (fits(font)) {
        widget->setFont(font);
        return;
      }
    }
  }
  widget->setFont(font);  // the narrowest tried cuts the least
}

// The listing asks for "Courier". Fontconfig answers a style hint with a
// fixed-pitch face, other font databases may not: then the system's own
// fixed font, or any fixed-pitch family there is, comes second in line, so
// the name asked for stays first and the columns still line up.
QFont ListingFont(QFont font) {
  font.setStyleHint(QFont::TypeWriter);
  if (QFontInfo(font).fixedPitch()) return font;
  QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  if (!QFontDatabase::isFixedPitch(fixed)) {
    const QStringList families = QFontDatabase::families();
    const auto found = std::find_if(families.begin(), families.end(), [](const QString& family) {
      return QFontDatabase::isFixedPitch(family);
    });
    if (found == families.end()) return font;  // nothing better to offer
    fixed = *found;
  }
  font.setFamilies({font.family(), fixed});
  return font;
}

QImage ToImage(const JpegPicture& picture) {
  QImage image(picture.width, picture.height, QImage::Format_RGB888);
  const size_t stride = static_cast<size_t>(picture.width) * 3;
  for (int y = 0; y < picture.height; ++y)
    std::copy_n(picture.rgb.data() + stride * static_cast<size_t>(y), stride, image.scanLine(y));
  return image;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), Timer1(new QTimer(this)) {
  InitKorvaneResources();
  setupUi(this);
  // A single border: the client area keeps its size, so the frame does too.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  move(kWindowLeft, kWindowTop);

  Memo1->setFont(ListingFont(Memo1->font()));
  for (QLabel* label : {Label8, Label9, Label10, Label11, Label2}) label->adjustSize();
  FitTextsToControls();
  ShowPicture();
  AddReceiveErrorLabel(PanelTerminal);
  // Qt shows a disabled button's tooltip too: these say why they are off.
  ProgramHex->setToolTip(FormText(kCrystalTip));
  ButtonKal->setToolTip(FormText(kInternal8Tip));

  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kTimer1IntervalMs);

  dialogs.chooseFile = [this](const QString& preset, const QString& folder) {
    return DefaultChooseFile(preset, folder);
  };
  dialogs.showMessage = [this](const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok, this);
    box.exec();
  };
  dialogs.showError = [this](const QString& text) {
    QMessageBox::warning(this, kTitle, text, QMessageBox::Ok);
  };
  dialogs.showNotice = [this](const QString& text) {
    if (text.isEmpty()) {
      if (notice_ != nullptr) notice_->hide();
      return;
    }
    if (notice_ == nullptr) {
      notice_ = new QMessageBox(QMessageBox::Information, kTitle, text, QMessageBox::NoButton, this);
      notice_->setModal(false);
    }
    notice_->setText(text);
    notice_->show();
  };
  dialogs.askStop = [this](const QString& question) {
    QMessageBox box(QMessageBox::Question, kTitle, question, QMessageBox::NoButton, this);
    const QAbstractButton* stop =
        box.addButton(FormText(kStopButton), QMessageBox::DestructiveRole);
    QPushButton* goOn = box.addButton(FormText(kGoOnButton), QMessageBox::RejectRole);
    box.setDefaultButton(goOn);
    box.setEscapeButton(goOn);
    box.exec();
    return box.clickedButton() == stop;
  };

  connect(Com11, &QAction::triggered, this, &TForm1::Com11Click);
  connect(COM21, &QAction::triggered, this, &TForm1::COM21Click);
  connect(COM31, &QAction::triggered, this, &TForm1::COM31Click);
  connect(COM41, &QAction::triggered, this, &TForm1::COM41Click);
  connect(COM51, &QAction::triggered, this, &TForm1::COM51Click);
  connect(COM61, &QAction::triggered, this, &TForm1::COM61Click);
  connect(COM71, &QAction::triggered, this, &TForm1::COM71Click);
  connect(COM81, &QAction::triggered, this, &TForm1::COM81Click);
  connect(COM91, &QAction::triggered, this, &TForm1::COM91Click);
  // The ports found go below the nine, listed afresh whenever the menu opens.
  foundSeparator_ = COM1->addSeparator();
  connect(COM1, &QMenu::aboutToShow, this, &TForm1::RefreshFoundPorts);
  connect(beenden1, &QAction::triggered, this, &TForm1::beenden1Click);
  connect(ber1, &QAction::triggered, this, &TForm1::ber1Click);
  connect(TabControl1, &TabControl::currentChanged, this, &TForm1::TabControl1Change);
  connect(Upload, &QPushButton::clicked, this, &TForm1::UploadClick);
  connect(ProgramHex, &QPushButton::clicked, this, &TForm1::ProgramHexClick);
  connect(ButtonKal, &QPushButton::clicked, this, &TForm1::ButtonKalClick);
  connect(BaudSel, &QComboBox::currentTextChanged, this, &TForm1::BaudSelChange);
  connect(BaudSel->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (baudFailed_ && !commandRunning_) TellBaudFailed();
  });
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(Clear, &QPushButton::clicked, this, &TForm1::ClearClick);
  MemoBinOut->installEventFilter(this);
  MemoTextOut->installEventFilter(this);
  // A file dropped anywhere on the window is written. The text fields take
  // drops of their own: a file's drop is taken from them, text stays theirs.
  setAcceptDrops(true);
  for (QWidget* child : findChildren<QWidget*>())
    if (child->acceptDrops()) child->installEventFilter(this);

  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FitTextsToControls() {
  for (QPushButton* button : {ProgramHex, ButtonKal, Upload, Clear})
    FitTexts(button, {button->text()}, TextRoom(button));
  const QStringList fuseTexts = {CoreText(kFuseBlank), CoreText(kFuseOk), CoreText(kFuseFailed)};
  FitTexts(Edit4, fuseTexts, TextRoom(Edit4));
  FitTexts(Edit5, fuseTexts, TextRoom(Edit5));
  FitTexts(Edit6, {" ", CoreText(kFlashBusy), CoreText(kFlashOk), CoreText(kFlashFailed)},
           TextRoom(Edit6));
  QStringList rates;
  for (int i = 0; i < BaudSel->count(); ++i) rates << BaudSel->itemText(i);
  FitTexts(BaudSel, rates, TextRoom(BaudSel));
}

void TForm1::ShowPicture() {
  QFile file(StartPicturePath(CurrentLanguage()));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  const JpegPicture picture =
      JpegDecode(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
  // A picture that does not decode leaves the page empty; it is decoration.
  if (picture.Ok()) Image1->setPixmap(QPixmap::fromImage(ToImage(picture)));
}

void TForm1::FormCreate() {
  job_.pageWords = 32;
  portNumber_ = 1;
  const Settings settings = SettingsRead(portNumber_);
  portNumber_ = settings.portNumber;
  portName_ = settings.portName;
  hexFolder_ = settings.hexFolder;
  {
    // Choosing the item here is a setting, not a change by the user: it
    // must not reopen the port.
    const QSignalBlocker quiet(BaudSel);
    BaudSel->setCurrentIndex(kBaud9600Item);
  }
  baudText_ = BaudSel->currentText();
  if (SelectPort() == 0 && (portNumber_ != 0 || !portName_.empty())) {
    // The stored port keeps its number for next time; the user hears why it
    // is not ticked once the window is there to say it over.
    startupPortError_ = PortFailedText(kSelectBaud);
    portFailureTold_ = true;
  }
  terminal_.ResetDecimal();
  port_.ClockStart();
  ShowStartPageOnly();
}

QAction* TForm1::ComItem(int n) const {
  const QList<QAction*> items = {Com11, COM21, COM31, COM41, COM51, COM61, COM71, COM81, COM91};
  return n >= 1 && n <= 9 ? items[n - 1] : nullptr;
}

int TForm1::SelectPort() {
  port_.PortClose();
  for (int n = 1; n <= 9; ++n) ComItem(n)->setChecked(false);
  for (QAction* item : foundItems_) item->setChecked(false);
  foundPortTicked_ = false;
  int result = 0;
  if (!portName_.empty()) {
    result = port_.PortOpenNamed(portName_, std::string(kSelectBaud) + ",N,8,1");
    foundPortTicked_ = result == 1;
    for (QAction* item : foundItems_)
      item->setChecked(foundPortTicked_ && item->data().toString().toStdString() == portName_);
  } else if (portNumber_ >= 1 && portNumber_ <= 9) {
    result = port_.PortOpen("COM" + std::to_string(portNumber_) + ":" + kSelectBaud + ",N,8,1");
    if (result == 1) ComItem(portNumber_)->setChecked(true);
  }
  port_.PortSetTimeouts(300);
  port_.LineRts(true);
  port_.ClockStart();
  if (result == 1) portFailureTold_ = false;
  return result;
}

QString TForm1::PortFailedText(const QString& baud) const {
  const QString port =
      portName_.empty() ? "COM" + QString::number(portNumber_) : Text(portName_);
  // The core's reason says what is wrong with the device it names; a port
  // chosen by its device's name need not be named twice.
  const std::string reason = port_.PortOpenErrorText();
  QString device = port_.PortDevice() == portName_ ? QString() : Text(port_.PortDevice());
  if (!reason.empty()) device += (device.isEmpty() ? "" : " ") + Text(reason);
  if (!port_.PortIsOpen())
    return QCoreApplication::translate("TForm1", "%1 lässt sich nicht öffnen: %2")
        .arg(port, device);
  // Open, but the line settings were refused: for the selector, its rate.
  if (baud.isEmpty())
    return QCoreApplication::translate("TForm1", "%1 nimmt die Einstellungen nicht an: %2")
        .arg(port, device);
  return QCoreApplication::translate("TForm1", "%1 nimmt %2 Baud nicht an: %3")
      .arg(port, baud, device);
}

void TForm1::TellBaudFailed() {
  const bool digits =
      !baudText_.isEmpty() &&
      std::all_of(baudText_.begin(), baudText_.end(), [](QChar c) { return c >= '0' && c <= '9'; });
  // Anything but digits left the line's settings as they were.
  TellPortFailed(false, digits ? baudText_ : QString());
}

void TForm1::TellPortFailed(bool always, const QString& baud) {
  if (portNumber_ == 0 && portName_.empty()) return;  // no port chosen: nothing failed
  if (portFailureTold_ && !always) return;
  portFailureTold_ = true;
  dialogs.showError(PortFailedText(baud));
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (startupPortError_.isEmpty()) return;
  // Queued, so that the message box stands over a window already drawn.
  QMetaObject::invokeMethod(
      this, [this, text = std::exchange(startupPortError_, QString())] { dialogs.showError(text); },
      Qt::QueuedConnection);
}

void TForm1::ChoosePort(int n) {
  if (RefuseDuringCommand()) {
    // The click has already toggled the item's mark; put it back.
    QAction* item = ComItem(n);
    item->setChecked(!item->isChecked());
    return;
  }
  portName_.clear();
  portNumber_ = n;
  if (TabControl1->currentIndex() == kTabTerminal) LoadChipForTerminal();
  if (SelectPort() == 0) {
    TellPortFailed(true, kSelectBaud);
    portNumber_ = 0;
  }
}

void TForm1::RefreshFoundPorts() {
  for (QAction* item : foundItems_) {
    COM1->removeAction(item);
    delete item;
  }
  foundItems_.clear();
  const PortListing listing = PortList();
  auto add = [this](const QString& label, const std::string& name) {
    QAction* item = COM1->addAction(label);
    item->setCheckable(true);
    item->setData(Text(name));
    item->setChecked(foundPortTicked_ && name == portName_);
    connect(item, &QAction::triggered, this, [this, item, name] { ChooseFoundPort(item, name); });
    foundItems_.push_back(item);
  };
  bool chosenListed = portName_.empty();
  for (const PortInfo& port : listing.ports) {
    // The name that survives replugging is the one kept, unless the port was
    // chosen by its other name (a settings file written by hand).
    const std::string& name = port.name == portName_ || port.stableName.empty()
                                  ? port.name
                                  : port.stableName;
    chosenListed = chosenListed || name == portName_;
    add(Text(port.label), name);
    // A cable without RS-232 transceiver needs its lines the other way up;
    // the window has no field to write ",ttl" in.
    if (port.bitbang) {
      const std::string ttl = name + kTtlOption;
      chosenListed = chosenListed || ttl == portName_;
      add(FormText(QT_TRANSLATE_NOOP("TForm1", "%1, TTL-Pegel")).arg(Text(port.label)), ttl);
    }
  }
  // The chosen port stays in the menu while it is unplugged, so that the
  // user sees what is chosen and can choose it again once it is back; one
  // that is open but not listed (a library that lists a cable it has open
  // as busy) is simply named.
  if (!chosenListed)
    add(foundPortTicked_
            ? Text(portName_)
            : FormText(QT_TRANSLATE_NOOP("TForm1", "%1  (nicht gefunden)")).arg(Text(portName_)),
        portName_);
  if (foundItems_.isEmpty()) {
    QAction* none =
        COM1->addAction(FormText(QT_TRANSLATE_NOOP("TForm1", "keine weiteren Ports gefunden")));
    none->setEnabled(false);
    foundItems_.push_back(none);
  }
}

void TForm1::ChooseFoundPort(QAction* item, const std::string& name) {
  if (RefuseDuringCommand()) {
    item->setChecked(!item->isChecked());
    return;
  }
  portName_ = name;
  // A COM number would be opened instead by an older settings file reader.
  portNumber_ = 0;
  if (TabControl1->currentIndex() == kTabTerminal) LoadChipForTerminal();
  if (SelectPort() == 0) {
    TellPortFailed(true, kSelectBaud);
    portName_.clear();
  }
}

QString TForm1::NoPortText() const {
  if (portNumber_ == 0 && portName_.empty())
    return FormText(
        QT_TRANSLATE_NOOP("TForm1", "Kein Port gewählt: im Menü COM einen Port wählen"));
  return PortFailedText(QString());
}

void TForm1::FormClose() { SettingsWrite(portNumber_, portName_, hexFolder_); }

void TForm1::closeEvent(QCloseEvent* event) {
  if (commandRunning_) {
    // Closing mid-write would leave a half-programmed chip unless the user
    // wants just that; otherwise close once the command is done.
    CloseDuringCommand();
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TForm1::beenden1Click() {
  if (commandRunning_) {
    exitAsked_ = true;
    CloseDuringCommand();
    return;
  }
  FormClose();
  close();
}

void TForm1::ber1Click() {
  QStringList names;
  for (const Part* part : AllParts())
    if (part != &kAtmega8)
      names << QString::fromUtf8(part->name.data(), static_cast<qsizetype>(part->name.size()));
  const DocumentFiles documents = DocumentsFor(QCoreApplication::applicationDirPath());
  dialogs.showMessage(FormText(kAboutText)
                          .arg(KORVANE_VERSION, names.join(", "),
                               documents.Found() ? documents.guide : QString("README.md"),
                               documents.Found() ? documents.licence : QString("LICENSE")));
}

void TForm1::ShowStartPageOnly() {
  PanelStart->show();
  PanelProgram->hide();
  PanelUpload->hide();
  PanelTerminal->hide();
  for (QFrame* panel : {PanelStart, PanelProgram, PanelUpload, PanelTerminal})
    panel->setFrameShape(QFrame::NoFrame);
}

void TForm1::TabControl1Change() {
  const int index = TabControl1->currentIndex();
  // Hide before showing, so that never two panels are up at once.
  if (index != kTabStart) PanelStart->hide();
  if (index != kTabFuses) PanelProgram->hide();
  if (index != kTabFlash) PanelUpload->hide();
  if (index != kTabTerminal) PanelTerminal->hide();
  switch (index) {
    case kTabStart:
      PanelStart->show();
      Timer1->stop();
      break;
    case kTabFuses:
      PanelProgram->show();
      Timer1->stop();
      break;
    case kTabFlash:
      PanelUpload->show();
      Timer1->start();
      break;
    case kTabTerminal:
      if (commandRunning_) {
        // Reopening the port would pull it from under the command: the page
        // shows now, its entry runs once the command is done.
        PanelTerminal->show();
        terminalEntryWaiting_ = true;
      } else {
        EnterTerminalPage();
      }
      break;
    default:
      break;
  }
}

void TForm1::EnterTerminalPage() {
  LoadChipForTerminal();
  if (SelectPort() == 0) TellPortFailed(false, kSelectBaud);
  terminal_.ResetDecimal();
  PanelTerminal->show();
  for (QPlainTextEdit* memo : {MemoBinOut, MemoBinIn, MemoTextOut, MemoTextIn}) memo->clear();
  terminal_.ClearViews();  // BinLine and TextLine back to 0
  terminal_.TakeChanges();
  ShowReceiveErrors(PanelTerminal, terminal_);
  Timer1->start();
  port_.PortPurge();
  // The first tick runs the program for the time since the entry, not since
  // the page was last open.
  KeepSimulatedClockAtWallPace(true);
}

void TForm1::BaudSelChange(const QString& text) {
  if (RefuseDuringCommand()) {
    const QSignalBlocker quiet(BaudSel);
    const int item = BaudSel->findText(baudText_);
    if (item >= 0) BaudSel->setCurrentIndex(item);
    BaudSel->setEditText(baudText_);
    return;
  }
  baudText_ = text;
  LoadChipForTerminal();
  // The COM menu's marks stay as they are: this is no port choice.
  const int opened = portName_.empty() ? terminal_.BaudChange(portNumber_, text.toStdString())
                                        : terminal_.BaudChange(portName_, text.toStdString());
  Timer1->start();
  baudFailed_ = opened != 1;
  if (!baudFailed_) {
    portFailureTold_ = false;
  } else if (BaudSel->findText(text) >= 0) {
    // A rate half typed ("1" on the way to "19200") may well be refused:
    // only a listed rate counts at once, anything else once typing ends.
    TellBaudFailed();
  }
}

void TForm1::Timer1Timer() {
  // The port is the command's while it runs; what arrives waits for later.
  if (commandRunning_ || loadingChip_) return;
  KeepSimulatedClockAtWallPace();
  if (terminal_.Poll(kPollBudget).bytes > 0) MirrorTerminalViews();
  ShowReceiveErrors(PanelTerminal, terminal_);
}

void TForm1::MirrorTerminalViews() {
  const TerminalChanges changes = terminal_.TakeChanges();
  MirrorTerminalView(MemoBinIn, terminal_.BinLines(), changes.bin);
  MirrorTerminalView(MemoTextIn, terminal_.TextLines(), changes.text);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != this &&
      (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
    auto* drag = static_cast<QDropEvent*>(event);
    // Links and files are the window's to take or refuse; a text field would
    // only paste their names.
    if (drag->mimeData()->hasUrls()) {
      if (!TakesDrop(drag->mimeData())) {
        drag->ignore();
      } else if (type == QEvent::Drop) {
        dropEvent(drag);
      } else {
        drag->acceptProposedAction();
      }
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && (watched == MemoBinOut || watched == MemoTextOut)) {
    // A byte sent now would toggle the line that clocks the chip; and a key
    // that is not sent must not look sent.
    if (commandRunning_) return true;
    const int byte = TerminalKeyByte(static_cast<QKeyEvent*>(event)->text());
    if (byte >= 0) {
      if (watched == MemoBinOut) Memo1OnkeyPress(static_cast<char>(byte));
      else Memo3OnkeyPress(static_cast<char>(byte));
    }
  }
  return QMainWindow::eventFilter(watched, event);  // the key goes on to the text area
}

std::string TForm1::DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return "";
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return "";
  const QString path = urls.front().toLocalFile();
  // A folder would only be refused by the loader, after a message box.
  if (path.isEmpty() || QFileInfo(path).isDir()) return "";
  return path.toStdString();
}

bool TForm1::TakesDrop(const QMimeData* data) const {
  return !commandRunning_ && !loadingChip_ && !dropWaiting_ && !DroppedFile(data).empty();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (TakesDrop(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
  if (!TakesDrop(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  DropFile(DroppedFile(event->mimeData()));
}

void TForm1::DropFile(const std::string& path) {
  // Written once the drop has ended: the program it came from waits for
  // this handler to return.
  dropWaiting_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, path] {
        dropWaiting_ = false;
        WriteHexFile(path);
      },
      Qt::QueuedConnection);
}

void TForm1::WriteHexFile(const std::string& path) {
  if (RefuseDuringCommand()) return;
  // Where "HEX  >  Flash" shows the listing, the progress and the result.
  TabControl1->setCurrentIndex(kTabFlash);
  fileAnswer_ = path;
  UploadClick();
  fileAnswer_.reset();
}

void TForm1::Memo1OnkeyPress(char key) { terminal_.DecimalKey(key); }

void TForm1::Memo3OnkeyPress(char key) { terminal_.TextKey(key); }

void TForm1::ClearClick() {
  for (QPlainTextEdit* memo : {MemoBinOut, MemoBinIn, MemoTextOut, MemoTextIn}) memo->clear();
  terminal_.ClearViews();
  terminal_.TakeChanges();  // the memos are empty already
  ShowReceiveErrors(PanelTerminal, terminal_);
}

bool TForm1::RefuseDuringCommand() { return commandRunning_ || loadingChip_; }

void TForm1::LetEventsRun() { QCoreApplication::processEvents(); }

void TForm1::BeginCommand(bool flash) {
  commandRunning_ = true;
  flashRunning_ = flash;
  closeAsked_ = false;
  exitAsked_ = false;
  stopAsked_ = false;
  terminalEntryWaiting_ = false;
  Upload->setEnabled(false);
}

void TForm1::EndCommand(const QString& failure) {
  ReturnSharedChip();
  // Whatever came in after the command's last look at the queue is still
  // refused here rather than carried out afterwards.
  LetEventsRun();
  commandRunning_ = false;
  flashRunning_ = false;
  Upload->setEnabled(true);
  if (closingNoticeShown_) {
    closingNoticeShown_ = false;
    dialogs.showNotice(QString());
  }
  if (!failure.isEmpty()) dialogs.showError(failure);
  if (exitAsked_) {
    beenden1Click();
  } else if (closeAsked_) {
    close();
  } else if (std::exchange(terminalEntryWaiting_, false) &&
             TabControl1->currentIndex() == kTabTerminal) {
    EnterTerminalPage();
  }
}

void TForm1::CloseDuringCommand() {
  closeAsked_ = true;
  // Only a flash write can stop partway; the fuses take a moment.
  if (flashRunning_ && !stopAsked_ && !askingStop_) {
    askingStop_ = true;
    stopAsked_ = dialogs.askStop(FormText(kStopQuestion));
    askingStop_ = false;
  }
  if (!stopAsked_) ShowClosingNotice();
}

void TForm1::ShowClosingNotice() {
  closingNoticeShown_ = true;
  dialogs.showNotice(FormText(flashRunning_ ? kClosesAfterFlash : kClosesAfterFuses));
}

std::string TForm1::ChosenPortName() const {
  if (!portName_.empty()) return portName_;
  return portNumber_ >= 1 && portNumber_ <= 9 ? "COM" + std::to_string(portNumber_) : "";
}

std::string TForm1::SimulatedBoard(const std::string& device) const {
  if (ftdi::IsFtdiName(device)) return FtdiModelInUse() ? "sim" : "";
  return sim::IsBoardName(device) ? device : "";
}

bool TForm1::TakeChipOf(const std::string& board, const std::function<void()>& poll) {
  // Another process may have it for a moment: wait a little, with the
  // window answering and a notice saying why, then give up.
  sim::ChipWait wait;
  wait.seconds = kSharedChipWaitSeconds;
  bool noticed = false;
  wait.waiting = [&](const std::string& message) {
    dialogs.showNotice(Text(message));
    noticed = true;
  };
  wait.poll = poll;
  std::string why;
  const std::string path = sim::ChipFileFor(sim::DefaultChipFile(&why), board);
  // An empty path has Begin say why there is none.
  const Result taken = sharedChip_.Begin(path, board, wait);
  if (noticed) {
    dialogs.showNotice(QString());
    if (closingNoticeShown_) ShowClosingNotice();  // a close asked meanwhile still stands
  }
  if (!taken) {
    dialogs.showError(
        QCoreApplication::translate("TForm1", "Der simulierte Chip ist nicht verfügbar:\n%1")
            .arg(Text(taken.Text())));
    return false;
  }
  chipBoard_ = board;
  chipPath_ = path;
  return true;
}

bool TForm1::TakeSharedChip() {
  // The simulated chip is shared with the command line through a file; it
  // is taken only for the command's writing, not while a dialog is open.
  const std::string board = SimulatedBoard(port_.PortDevice());
  if (!port_.PortIsOpen() || board.empty()) return true;
  if (!TakeChipOf(board, [this] { LetEventsRun(); })) return false;
  sharedChipTaken_ = true;
  return true;
}

void TForm1::ReturnSharedChip() {
  if (!sharedChipTaken_) return;
  sharedChipTaken_ = false;
  LetGoOfChip();
}

void TForm1::LetGoOfChip() {
  const Result saved = sharedChip_.End();
  chipStamp_ = StampOf(chipPath_);
  if (!saved)
    dialogs.showError(QCoreApplication::translate(
                          "TForm1", "Zustand des simulierten Chips nicht gespeichert:\n%1")
                          .arg(Text(saved.Text())));
}

// The lock is taken only to load, not for as long as the page stays open:
// the window may sit on its Terminal page for hours, and every command of
// korvane-cli would wait for it and give up. The program runs on this
// window's copy of the chip; once korvane-cli has written the file, the
// page's next opening of the port runs what it wrote, as a chip that
// another programmer wrote is started afresh by its reset.
void TForm1::LoadChipForTerminal() {
  if (loadingChip_ || commandRunning_) return;
  const std::string board = SimulatedBoard(PortDeviceFor(ChosenPortName()));
  if (board.empty()) return;
  std::string why;
  const std::string path = sim::ChipFileFor(sim::DefaultChipFile(&why), board);
  if (board == chipBoard_ && path == chipPath_ && chipStamp_ && StampOf(path) == *chipStamp_)
    return;  // still the chip this window last had
  loadingChip_ = true;
  // What the user does meanwhile waits until the chip is there; the notice
  // still shows and the timers still run.
  if (TakeChipOf(board,
                 [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }))
    LetGoOfChip();
  loadingChip_ = false;
}

void TForm1::KeepSimulatedClockAtWallPace(bool start) {
  const SerialPort* open = port_.Open();
  if (open == nullptr) return;
  // Only a simulated board brings a clock other than the system's: its
  // virtual one, which moves only when something moves it.
  platform::Clock& clock = open->Time().Clock();
  if (&clock == &platform::SystemClock()) return;
  if (start)
    pace_.Start(clock, std::chrono::steady_clock::now());
  else
    pace_.Keep(clock, std::chrono::steady_clock::now());
}

void SetUpHexFileDialog(QFileDialog& dialog, const QString& preset, const QString& folder) {
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters({kHexFilter, FormText(kAllFilesFilter)});
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
  dialog.selectFile(preset);
}

std::optional<std::string> TForm1::DefaultChooseFile(const QString& preset, const QString& folder) {
  QFileDialog OpenDialog1(this);
  OpenDialog1.setObjectName("OpenDialog1");
  SetUpHexFileDialog(OpenDialog1, preset, folder);
  if (OpenDialog1.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = OpenDialog1.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front().toStdString();
}

void TForm1::UploadClick() {
  if (RefuseDuringCommand()) return;
  BeginCommand(true);
  FlashCommandHooks hooks;
  hooks.beforeDialog = [this] { Edit4->setText(kFuseBlank); };
  bool listingShown = false;
  hooks.chooseFile = [this](const std::string& preset) -> std::optional<std::string> {
    std::optional<std::string> path = fileAnswer_
                                          ? std::exchange(fileAnswer_, std::nullopt)
                                          : dialogs.chooseFile(Text(preset), Text(hexFolder_));
    if (path) {
      const QString folder = QFileInfo(Text(*path)).absolutePath();
      if (!folder.isEmpty()) hexFolder_ = folder.toStdString();
    }
    if (path && !TakeSharedChip()) return std::nullopt;
    // Stopped while waiting for the chip: nothing touched yet, so nothing is.
    if (stopAsked_) return std::nullopt;
    return path;
  };
  hooks.showListing = [this, &listingShown](const std::vector<std::string>& lines) {
    listingShown = true;
    QStringList text;
    for (const std::string& line : lines) text << Text(line);
    Memo1->setPlainText(text.join('\n'));
    Memo1->repaint();
  };
  hooks.showError = [this, &listingShown](const std::string& error) {
    // Nothing of an earlier file may stay as if it belonged to this one.
    if (!listingShown) Memo1->clear();
    Edit6->setText(" ");
    dialogs.showError(
        QCoreApplication::translate(
            "TForm1", "Die HEX-Datei wird nicht geschrieben, der Chip bleibt unverändert.\n%1")
            .arg(Text(error)));
  };
  // Painting at once is what shows the progress: between the two moments
  // where events are let through, nothing else would repaint.
  hooks.report.status = [this](const std::string& text) {
    Edit6->setText(Text(text));
    Edit6->repaint();
  };
  hooks.report.progressMaximum = [this](int value) { ProgressBar2->setMaximum(value); };
  // Each page is a moment to answer the user: tabs, painting, a close.
  hooks.report.progressPosition = [this](int value) {
    ProgressBar2->setValue(value);
    ProgressBar2->repaint();
    LetEventsRun();
  };
  hooks.report.processEvents = [this] { LetEventsRun(); };
  hooks.report.stopRequested = [this] { return stopAsked_; };
  const FlashCommandResult result = RunFlashCommand(job_, hooks, &flashImage_);
  QString failure;
  // A port that never opened is no chip that does not answer.
  if (WriteFailed(result.outcome))
    failure = port_.PortIsOpen() ? Text(FlashFailureText(result.write)) : NoPortText();
  EndCommand(failure);
}

void TForm1::ProgramHexClick() { RunFusePreset(FusePreset::ExternalCrystal); }

void TForm1::ButtonKalClick() { RunFusePreset(FusePreset::Internal8MHz); }

void TForm1::RunFusePreset(FusePreset preset) {
  if (RefuseDuringCommand()) return;
  BeginCommand(false);
  QString failure;
  if (TakeSharedChip()) {
    FuseReport report;
    report.edit4 = [this](const std::string& text) {
      Edit4->setText(Text(text));
      Edit4->repaint();
    };
    report.edit5 = [this](const std::string& text) {
      Edit5->setText(Text(text));
      Edit5->repaint();
    };
    report.processEvents = [this] { LetEventsRun(); };
    korvane::RunFusePreset(job_, fuseState_, preset, report);
    if (fuseState_.FuseError() != 0)
      failure = port_.PortIsOpen() ? Text(FuseFailureText(fuseState_.LastFuseWrite(),
                                                          fuseState_.FuseHigh(),
                                                          fuseState_.FuseLow()))
                                   : NoPortText();
  }
  EndCommand(failure);
}

}  // namespace korvane
