// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: start-up, the menus, the port choice and its settings
// file, the four pages and the Flash and Fuses commands. Thin glue: the
// programming work is the core's; this class owns the controls, forwards
// their events and shows what the core reports.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "app/chip_file_stamp.h"
#include "app/tab_control.h"
#include "app/wall_clock_pace.h"
#include "image/hex.h"
#include "isp/fuse_writer.h"
#include "isp/isp_job.h"
#include "serial/com_port.h"
#include "sim/chip_file.h"
#include "terminal/terminal.h"
#include "ui_mainwindow.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QMessageBox;
class QMimeData;
class QShowEvent;

namespace korvane {

// What the window asks of its user in a modal dialog. Each defaults to a
// real dialog; tests put their own answers in place.
struct FormDialogs {
  // The file-open dialog with its name field preset, opening in `folder`
  // ("" for wherever it opens by itself); nullopt when cancelled.
  std::function<std::optional<std::string>(const QString& preset, const QString& folder)>
      chooseFile;
  // A message box with an OK button.
  std::function<void(const QString& text)> showMessage;
  // The same for something that went wrong.
  std::function<void(const QString& text)> showError;
  // A notice without buttons that stays up while the window goes on working
  // (waiting for the simulated chip); an empty text takes it down.
  std::function<void(const QString& text)> showNotice;
  // Closing during a flash write: true to stop the write, false to let it
  // finish first.
  std::function<bool(const QString& question)> askStop;
};

// Sets up the Flash command's file dialog: its name field preset, Intel HEX
// files shown first, opening in `folder` where that is one.
void SetUpHexFileDialog(QFileDialog& dialog, const QString& preset, const QString& folder);

class TForm1 : public QMainWindow, public Ui::TForm1 {
  Q_OBJECT

 public:
  // Builds the controls from the layout resource and runs FormCreate.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  FormDialogs dialogs;
  QTimer* Timer1;

  // The chosen port, 1 to 9; 0 for none (also while a found port is chosen).
  int PortNumber() const { return portNumber_; }
  // The port chosen from those found on the machine (below the nine in the
  // COM menu), as it is opened and kept in the settings file; "" for none.
  const std::string& PortName() const { return portName_; }
  // The COM menu's items for the ports found, as it last listed them.
  const QList<QAction*>& FoundPortItems() const { return foundItems_; }
  // The Terminal page's views, typed number and receive errors.
  Terminal& TerminalModel() { return terminal_; }
  const Terminal& TerminalModel() const { return terminal_; }
  // The port the window works on, and the job its commands run on.
  ComPort& Port() { return port_; }
  IspJob& Job() { return job_; }
  // True from the start to the end of a Flash or Fuses command.
  bool CommandRunning() const { return commandRunning_; }
  // The folder of the last file the Flash command took, where its dialog
  // opens next (UTF-8); kept in the settings file.
  const std::string& HexFolder() const { return hexFolder_; }

  // Writes `path` (UTF-8) as "HEX  >  Flash" does, on the Flash page, with
  // the file in place of the dialog's answer; nothing while a command runs.
  void WriteHexFile(const std::string& path);

  // Reopens port PortNumber at 9600 baud and ticks its menu item; 1 when it
  // opened, else 0.
  int SelectPort();

  void Com11Click() { ChoosePort(1); }
  void COM21Click() { ChoosePort(2); }
  void COM31Click() { ChoosePort(3); }
  void COM41Click() { ChoosePort(4); }
  void COM51Click() { ChoosePort(5); }
  void COM61Click() { ChoosePort(6); }
  void COM71Click() { ChoosePort(7); }
  void COM81Click() { ChoosePort(8); }
  void COM91Click() { ChoosePort(9); }
  // Lists the ports found below the nine; runs each time the menu opens.
  void RefreshFoundPorts();
  void beenden1Click();
  void ber1Click();

  void TabControl1Change();
  void UploadClick();
  void ProgramHexClick();
  void ButtonKalClick();
  void BaudSelChange(const QString& text);
  void Timer1Timer();
  // Key handlers of MemoBinOut and MemoTextOut; the key still reaches the
  // text area as typed.
  void Memo1OnkeyPress(char key);
  void Memo3OnkeyPress(char key);
  void ClearClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormClose();
  void ChoosePort(int n);
  void ChooseFoundPort(QAction* item, const std::string& name);
  // What a command that found no port open says instead of blaming the chip.
  QString NoPortText() const;
  QAction* ComItem(int n) const;
  void ShowStartPageOnly();
  void EnterTerminalPage();
  void ShowPicture();
  void FitTextsToControls();
  void MirrorTerminalViews();

  // Says why PortNumber did not open. `always` for a port the user chose;
  // otherwise only the first failure since it was last open is told.
  // `baud` is the rate asked for, empty when the settings were left as they
  // were.
  void TellPortFailed(bool always, const QString& baud);
  void TellBaudFailed();
  QString PortFailedText(const QString& baud) const;

  // Refuses what would disturb a running command; true when refused.
  bool RefuseDuringCommand();
  void RunFusePreset(FusePreset preset);
  // Wraps one command: marks it running, hands the simulated chip's shared
  // state in and out, and afterwards says why it failed (`failure`, empty
  // when it did not), then carries out a close asked for meanwhile or the
  // Terminal page's entry that had to wait.
  void BeginCommand(bool flash);
  void EndCommand(const QString& failure);
  // A close asked for while a command runs: a flash write may be stopped.
  void CloseDuringCommand();
  void ShowClosingNotice();
  bool TakeSharedChip();
  void ReturnSharedChip();
  void LetEventsRun();
  // The port name a port selection or the baud selector opens next.
  std::string ChosenPortName() const;
  // The simulated board behind `device` whose chip is kept in a file ("sim"
  // also for a cable on the FT232R model); "" for a real device.
  std::string SimulatedBoard(const std::string& device) const;
  // Takes `board`'s chip with its file into sharedChip_, waiting a little
  // for another process with a notice saying why and `poll` run meanwhile;
  // false, told, when it is not to be had.
  bool TakeChipOf(const std::string& board, const std::function<void()>& poll);
  // Saves and releases what TakeChipOf took, noting the file's stamp; a
  // failed save is told.
  void LetGoOfChip();
  // Before the Terminal page's port opens: the chip the program runs from is
  // the one in the state file, which another process may have written since
  // this window last had it.
  void LoadChipForTerminal();
  // `start`: only starts counting, for the first tick to run the program
  // for the time since then.
  void KeepSimulatedClockAtWallPace(bool start = false);
  // The single file a drag brings (UTF-8); "" for anything else.
  static std::string DroppedFile(const QMimeData* data);
  bool TakesDrop(const QMimeData* data) const;
  void DropFile(const std::string& path);

  std::optional<std::string> DefaultChooseFile(const QString& preset, const QString& folder);

  // The port every page and command works on, and the job the commands run.
  ComPort port_;
  IspJob job_ = JobOn(port_);
  Terminal terminal_{port_};
  int portNumber_ = 1;
  std::string portName_;
  bool foundPortTicked_ = false;  // the last port selection opened portName_
  QAction* foundSeparator_ = nullptr;
  QList<QAction*> foundItems_;
  bool commandRunning_ = false;
  bool flashRunning_ = false;
  bool closeAsked_ = false;
  bool exitAsked_ = false;
  bool stopAsked_ = false;
  bool askingStop_ = false;
  bool closingNoticeShown_ = false;
  bool terminalEntryWaiting_ = false;
  bool sharedChipTaken_ = false;
  sim::SharedChip sharedChip_;
  // The board and file sharedChip_ last had, and the file's stamp as it left
  // it: the Terminal page loads it again only once that stamp has changed.
  std::string chipBoard_;
  std::string chipPath_;
  std::optional<FileStamp> chipStamp_;
  bool loadingChip_ = false;
  // On the virtual clock the program would only run as far as the port's
  // calls move it; the Terminal's poll moves it with the wall clock.
  WallClockPace pace_{std::chrono::milliseconds(250)};
  // A file to take instead of asking the dialog (a drop, the command line).
  std::optional<std::string> fileAnswer_;
  bool dropWaiting_ = false;  // a dropped file's write is queued
  std::string hexFolder_;
  bool portFailureTold_ = false;
  bool baudFailed_ = false;   // the selector's latest rate did not open
  QString startupPortError_;  // told once the window is up
  QString baudText_;          // what a refused change of the baud selector goes back to
  QMessageBox* notice_ = nullptr;
  // The last HEX file the Flash command took; a refused one leaves it.
  FlashImage flashImage_;
  // What the latest Fuses command wrote and how it went.
  FuseState fuseState_;
};

}  // namespace korvane
