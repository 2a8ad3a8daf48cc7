// korvane: the window. With KORVANE_COM<n>=sim a port is the built-in
// simulated adapter and ATmega8, running in real time (virtual with
// KORVANE_SIM_CLOCK=virtual), so the whole job can be watched without hardware.
#include <QApplication>
#include <QString>
#include <QLibraryInfo>
#include <QTranslator>
#include <string>

#include "app/main_window.h"
#include "sim/chip_file.h"  // OptionsFromEnvironment
#include "sim/sim.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Korvane");
  // The window speaks German; so should the file dialog and the message
  // boxes' buttons, where Qt's own German texts are installed.
  QTranslator qtTexts;
  if (qtTexts.load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);

  // Always there for a port mapped to it; its clock paces only that port, so
  // a real device keeps the system's time even with a virtual simulator clock.
  korvane::sim::Options options;
  std::string error;
  const bool understood = korvane::sim::OptionsFromEnvironment(&options, &error);
  korvane::sim::Install(options);
  korvane::TForm1 Form1;
  Form1.show();
  // A misspelt setting must not quietly mean "no fault".
  if (!understood) {
    Form1.dialogs.showError(QString::fromUtf8(error.c_str()) +
                            "\nDer simulierte Chip läuft ohne diese Einstellung.");
  }
  return QApplication::exec();
}
