#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>

#include "app/jpeg_picture.h"
#include "app/settings_file.h"
#include "app/terminal_page.h"
#include "isp/flash_writer.h"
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

constexpr int kTabStart = 0;
constexpr int kTabFuses = 1;
constexpr int kTabFlash = 2;
constexpr int kTabTerminal = 3;

const char* const kTitle = "Korvane";
// How long a command waits for the simulated chip another process holds.
constexpr double kSharedChipWaitSeconds = 3;

QString Text(const std::string& text) { return QString::fromStdString(text); }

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

  // Asked for "Courier"; where fontconfig knows no such face, any fixed-pitch
  // one keeps the listing's columns.
  QFont listingFont = Memo1->font();
  listingFont.setStyleHint(QFont::TypeWriter);
  Memo1->setFont(listingFont);
  for (QLabel* label : {Label8, Label9, Label10, Label11, Label2}) label->adjustSize();
  ShowPicture();

  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kTimer1IntervalMs);

  dialogs.chooseFile = [this](const QString& preset) { return DefaultChooseFile(preset); };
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

  connect(Com11, &QAction::triggered, this, &TForm1::Com11Click);
  connect(COM21, &QAction::triggered, this, &TForm1::COM21Click);
  connect(COM31, &QAction::triggered, this, &TForm1::COM31Click);
  connect(COM41, &QAction::triggered, this, &TForm1::COM41Click);
  connect(COM51, &QAction::triggered, this, &TForm1::COM51Click);
  connect(COM61, &QAction::triggered, this, &TForm1::COM61Click);
  connect(COM71, &QAction::triggered, this, &TForm1::COM71Click);
  connect(COM81, &QAction::triggered, this, &TForm1::COM81Click);
  connect(COM91, &QAction::triggered, this, &TForm1::COM91Click);
  connect(beenden1, &QAction::triggered, this, &TForm1::beenden1Click);
  connect(ber1, &QAction::triggered, this, &TForm1::ber1Click);
  connect(TabControl1, &TabControl::currentChanged, this, &TForm1::TabControl1Change);
  connect(Upload, &QPushButton::clicked, this, &TForm1::UploadClick);
  connect(ProgramHex, &QPushButton::clicked, this, &TForm1::ProgramHexClick);
  connect(ButtonKal, &QPushButton::clicked, this, &TForm1::ButtonKalClick);
  connect(BaudSel, &QComboBox::currentTextChanged, this, &TForm1::BaudSelChange);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(Clear, &QPushButton::clicked, this, &TForm1::ClearClick);
  MemoBinOut->installEventFilter(this);
  MemoTextOut->installEventFilter(this);

  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::ShowPicture() {
  QFile file(":/adapter.jpg");
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  const JpegPicture picture =
      JpegDecode(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
  // A picture that does not decode leaves the page empty; it is decoration.
  if (picture.Ok()) Image1->setPixmap(QPixmap::fromImage(ToImage(picture)));
}

void TForm1::FormCreate() {
  SetPageWords(32);
  portNumber_ = 1;
  portNumber_ = SettingsReadPort(portNumber_);
  {
    // Choosing the item here is a setting, not a change by the user: it
    // must not reopen the port.
    const QSignalBlocker quiet(BaudSel);
    BaudSel->setCurrentIndex(kBaud9600Item);
  }
  baudText_ = BaudSel->currentText();
  SelectPort();
  TerminalResetDecimal();
  ClockStart();
  ShowStartPageOnly();
}

QAction* TForm1::ComItem(int n) const {
  const QList<QAction*> items = {Com11, COM21, COM31, COM41, COM51, COM61, COM71, COM81, COM91};
  return n >= 1 && n <= 9 ? items[n - 1] : nullptr;
}

int TForm1::SelectPort() {
  PortClose();
  for (int n = 1; n <= 9; ++n) ComItem(n)->setChecked(false);
  int result = 0;
  if (portNumber_ >= 1 && portNumber_ <= 9) {
    result = PortOpen("COM" + std::to_string(portNumber_) + ":9600,N,8,1");
    if (result == 1) ComItem(portNumber_)->setChecked(true);
  }
  PortSetTimeouts(300);
  LineRts(true);
  ClockStart();
  return result;
}

void TForm1::ChoosePort(int n) {
  if (RefuseDuringCommand()) {
    // The click has already toggled the item's mark; put it back.
    QAction* item = ComItem(n);
    item->setChecked(!item->isChecked());
    return;
  }
  portNumber_ = n;
  if (SelectPort() == 0) portNumber_ = 0;
}

void TForm1::FormClose() { SettingsWritePort(portNumber_); }

void TForm1::closeEvent(QCloseEvent* event) {
  if (commandRunning_) {
    // Closing mid-write would leave a half-programmed chip; close once the
    // command is done.
    closeAsked_ = true;
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TForm1::beenden1Click() {
  if (commandRunning_) {
    exitAsked_ = true;
    return;
  }
  FormClose();
  close();
}

void TForm1::ber1Click() { dialogs.showMessage(kTitle); }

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
  if (RefuseDuringCommand()) {
    const QSignalBlocker quiet(TabControl1);
    TabControl1->setCurrentIndex(shownTab_);
    return;
  }
  shownTab_ = index;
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
      EnterTerminalPage();
      break;
    default:
      break;
  }
}

void TForm1::EnterTerminalPage() {
  SelectPort();
  TerminalResetDecimal();
  PanelTerminal->show();
  for (QPlainTextEdit* memo : {MemoBinOut, MemoBinIn, MemoTextOut, MemoTextIn}) memo->clear();
  TerminalClearViews();  // BinLine and TextLine back to 0
  TerminalTakeChanges();
  Timer1->start();
  PortPurge();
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
  // The COM menu's marks stay as they are: this is no port choice.
  TerminalBaudChange(portNumber_, text.toStdString());
  Timer1->start();
}

void TForm1::Timer1Timer() {
  if (TerminalPoll(kPollBudget).bytes > 0) MirrorTerminalViews();
}

void TForm1::MirrorTerminalViews() {
  const TerminalChanges changes = TerminalTakeChanges();
  MirrorTerminalView(MemoBinIn, TerminalBinLines(), changes.bin);
  MirrorTerminalView(MemoTextIn, TerminalTextLines(), changes.text);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == MemoBinOut || watched == MemoTextOut)) {
    const int byte = TerminalKeyByte(static_cast<QKeyEvent*>(event)->text());
    if (byte >= 0) {
      if (watched == MemoBinOut) Memo1OnkeyPress(static_cast<char>(byte));
      else Memo3OnkeyPress(static_cast<char>(byte));
    }
  }
  return QMainWindow::eventFilter(watched, event);  // the key goes on to the text area
}

void TForm1::Memo1OnkeyPress(char key) { TerminalDecimalKey(key); }

void TForm1::Memo3OnkeyPress(char key) { TerminalTextKey(key); }

void TForm1::ClearClick() {
  for (QPlainTextEdit* memo : {MemoBinOut, MemoBinIn, MemoTextOut, MemoTextIn}) memo->clear();
  TerminalClearViews();
  TerminalTakeChanges();  // the memos are empty already
}

bool TForm1::RefuseDuringCommand() { return commandRunning_; }

void TForm1::LetEventsRun() { QCoreApplication::processEvents(); }

void TForm1::BeginCommand() {
  commandRunning_ = true;
  closeAsked_ = false;
  exitAsked_ = false;
}

void TForm1::EndCommand() {
  ReturnSharedChip();
  commandRunning_ = false;
  if (exitAsked_) {
    beenden1Click();
  } else if (closeAsked_) {
    close();
  }
}

bool TForm1::TakeSharedChip() {
  // The simulated chip is shared with the command line through a file; it
  // is taken only for the command's writing, not while a dialog is open.
  if (!PortIsOpen() || PortDevice() != "sim") return true;
  // Another process may have it for a moment: wait a little, with the
  // window answering and a notice saying why, then give up.
  sim::ChipWait wait;
  wait.seconds = kSharedChipWaitSeconds;
  bool noticed = false;
  wait.waiting = [&](const std::string& message) {
    dialogs.showNotice(Text(message));
    noticed = true;
  };
  wait.poll = [this] { LetEventsRun(); };
  std::string error;
  const bool taken = sim::BeginSharedChip(sim::DefaultChipFile(), &error, wait);
  if (noticed) dialogs.showNotice(QString());
  if (!taken) {
    dialogs.showError("Der simulierte Chip ist nicht verfügbar:\n" + Text(error));
    return false;
  }
  sharedChipTaken_ = true;
  return true;
}

void TForm1::ReturnSharedChip() {
  if (!sharedChipTaken_) return;
  sharedChipTaken_ = false;
  std::string error;
  if (!sim::EndSharedChip(&error))
    dialogs.showError("Zustand des simulierten Chips nicht gespeichert:\n" + Text(error));
}

std::optional<std::string> TForm1::DefaultChooseFile(const QString& preset) {
  QFileDialog OpenDialog1(this);
  OpenDialog1.setObjectName("OpenDialog1");
  OpenDialog1.setFileMode(QFileDialog::ExistingFile);
  OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1.selectFile(preset);
  if (OpenDialog1.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = OpenDialog1.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front().toStdString();
}

void TForm1::UploadClick() {
  if (RefuseDuringCommand()) return;
  BeginCommand();
  FlashCommandHooks hooks;
  hooks.beforeDialog = [this] { Edit4->setText(kFuseBlank); };
  hooks.chooseFile = [this](const std::string& preset) -> std::optional<std::string> {
    std::optional<std::string> path = dialogs.chooseFile(Text(preset));
    if (path && !TakeSharedChip()) return std::nullopt;
    return path;
  };
  hooks.showListing = [this](const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines) text << Text(line);
    Memo1->setPlainText(text.join('\n'));
    Memo1->repaint();
  };
  hooks.showError = [this](const std::string& error) {
    dialogs.showError("Die HEX-Datei wird nicht geschrieben, der Chip bleibt unverändert.\n" +
                      Text(error));
  };
  // Painting at once is what shows the progress: between the two moments
  // where events are let through, nothing else would repaint.
  hooks.report.status = [this](const std::string& text) {
    Edit6->setText(Text(text));
    Edit6->repaint();
  };
  hooks.report.progressMaximum = [this](int value) { ProgressBar2->setMaximum(value); };
  hooks.report.progressPosition = [this](int value) {
    ProgressBar2->setValue(value);
    ProgressBar2->repaint();
  };
  hooks.report.processEvents = [this] { LetEventsRun(); };
  RunFlashCommand(hooks);
  EndCommand();
}

void TForm1::ProgramHexClick() { RunFusePreset(FusePreset::ExternalCrystal); }

void TForm1::ButtonKalClick() { RunFusePreset(FusePreset::Internal8MHz); }

void TForm1::RunFusePreset(FusePreset preset) {
  if (RefuseDuringCommand()) return;
  BeginCommand();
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
    korvane::RunFusePreset(preset, report);
  }
  EndCommand();
}

}  // namespace korvane
