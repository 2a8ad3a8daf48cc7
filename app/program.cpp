// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QString>
#include <QTranslator>
#include <string>

#include "ftdi/ftdi_port.h"
#include "ftdi/model_environment.h"
#include "sim/chip_file.h"  // OptionsFromEnvironment
#include "sim/sim.h"

namespace korvane {
namespace {

QPointer<QTranslator> qtTexts;  // owned by the application
bool ftdiModel = false;

}  // namespace

bool InstallQtTexts() {
  if (!qtTexts.isNull()) return true;
  auto* texts = new QTranslator(QCoreApplication::instance());
  if (!texts->load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete texts;
    return false;
  }
  QCoreApplication::installTranslator(texts);
  qtTexts = texts;
  return true;
}

std::unique_ptr<TForm1> StartProgram(const std::function<void(TForm1&)>& prepare) {
  QApplication::setApplicationName("Korvane");
  // The window speaks German; so should the file dialog and the message
  // boxes' buttons, where Qt's own German texts are installed.
  InstallQtTexts();

  // Always there for a port mapped to it; its clock paces only that port, so
  // a real device keeps the system's time even with a virtual simulator clock.
  sim::Options options;
  std::string error;
  const bool understood = sim::OptionsFromEnvironment(&options, &error);
  sim::Install(options);
  // "ftdi…" names (KORVANE_COM<n>=ftdi) reach a cable, or our model of one
  // in front of that same simulated chip.
  ftdi::RegisterFtdiBackend();
  ftdi::ModelSwitch model;
  std::string modelError;
  const bool modelUnderstood = ftdi::ModelFromEnvironment(&model, &modelError);
  ftdiModel = model.on;
  if (ftdiModel) ftdi::InstallModel(model.options);
  auto form = std::make_unique<TForm1>();
  if (prepare) prepare(*form);
  form->show();
  // A misspelt setting must not quietly mean "no fault".
  if (!understood) {
    form->dialogs.showError(QString::fromUtf8(error.c_str()) +
                            "\nDer simulierte Chip läuft ohne diese Einstellung.");
  }
  if (!modelUnderstood) {
    form->dialogs.showError(QString::fromUtf8(modelError.c_str()) +
                            (ftdiModel ? "\nDas FT232R-Modell läuft ohne diese Einstellung."
                                       : "\nFTDI-Ports öffnen echte Kabel."));
  }
  return form;
}

bool FtdiModelInUse() { return ftdiModel; }

}  // namespace korvane
