// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTranslator>
#include <string>
#include <vector>

#include "ftdi/ftdi_port.h"
#include "ftdi/model_environment.h"
#include "sim/chip_file.h"  // OptionsFromEnvironment
#include "sim/sim.h"

namespace korvane {
namespace {

QPointer<QTranslator> qtTexts;       // owned by the application
QPointer<QTranslator> englishTexts;  // the same
bool ftdiModel = false;

void Remove(QPointer<QTranslator>& translator) {
  if (translator.isNull()) return;
  QCoreApplication::removeTranslator(translator);
  delete translator.data();
}

bool InstallEnglishTexts() {
  if (!englishTexts.isNull()) return true;
  auto* texts = new QTranslator(QCoreApplication::instance());
  for (const QString& folder : KorvaneTextFolders()) {
    if (texts->load("korvane_en", folder)) {
      QCoreApplication::installTranslator(texts);
      englishTexts = texts;
      return true;
    }
  }
  delete texts;
  return false;
}

// UTF-8, as the window's file dialog gives a path.
std::vector<std::string> Words(const QStringList& arguments) {
  std::vector<std::string> words;
  for (const QString& argument : arguments) words.push_back(argument.toStdString());
  return words;
}

std::vector<const char*> Argv(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return argv;
}

LanguageChoice ChooseFrom(const QStringList& arguments) {
  const std::vector<std::string> words = Words(arguments);
  const std::vector<const char*> argv = Argv(words);
  return ChooseLanguage(static_cast<int>(argv.size()), argv.data());
}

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

QStringList KorvaneTextFolders() {
  const QDir program(QCoreApplication::applicationDirPath());
  return {QDir::cleanPath(program.filePath("../share/korvane/translations")),
          program.filePath("translations"), program.path()};
}

bool UseLanguage(Language language) {
  SetLanguage(language);
  if (language == Language::English) {
    // Qt's German texts would put German buttons under English questions.
    Remove(qtTexts);
    return InstallEnglishTexts();
  }
  Remove(englishTexts);
  // The window speaks German; so should the file dialog and the message
  // boxes' buttons, where Qt's own German texts are installed.
  InstallQtTexts();
  return true;
}

std::unique_ptr<TForm1> StartProgram(const std::function<void(TForm1&)>& prepare) {
  return StartProgram(QCoreApplication::arguments(), prepare);
}

std::unique_ptr<TForm1> StartProgram(const QStringList& arguments,
                                     const std::function<void(TForm1&)>& prepare) {
  QApplication::setApplicationName("Korvane");
  // First, so that every text from here on is in the language chosen.
  const LanguageChoice language = ChooseFrom(arguments);
  const bool textsFound = UseLanguage(language.language);

  // Always there for a port mapped to it; its clock paces only that port, so
  // a real device keeps the system's time even with a virtual simulator clock.
  sim::Options options;
  const Result understood = sim::OptionsFromEnvironment(&options);
  sim::Install(options);
  // "ftdi…" names (KORVANE_COM<n>=ftdi) reach a cable, or our model of one
  // in front of that same simulated chip.
  ftdi::RegisterFtdiBackend();
  ftdi::ModelSwitch model;
  const Result modelRead = ftdi::ModelFromEnvironment(&model);
  const bool modelUnderstood = modelRead.ok();
  const std::string modelError = modelRead.Text();
  ftdiModel = model.on;
  if (ftdiModel) ftdi::InstallModel(model.options);
  auto form = std::make_unique<TForm1>();
  if (prepare) prepare(*form);
  form->show();
  // A wrong --lang is a wrong call; the window goes on in the environment's
  // language rather than not starting.
  const std::string languageError = LanguageChoiceError(language);
  if (!languageError.empty()) form->dialogs.showError(QString::fromStdString(languageError));
  if (!textsFound) {
    // The core's catalogue is built in, so this much is English all the same.
    form->dialogs.showError(QString::fromStdString(
        Format(Tr("Die englischen Texte des Fensters fehlen: korvane_en.qm ist in keinem dieser "
                  "Ordner:\n%1"),
               QDir::toNativeSeparators(KorvaneTextFolders().join('\n')).toStdString())));
  }
  // A misspelt setting must not quietly mean "no fault".
  if (!understood) {
    form->dialogs.showError(QCoreApplication::translate(
                                "Program", "%1\nDer simulierte Chip läuft ohne diese Einstellung.")
                                .arg(QString::fromStdString(understood.Text())));
  }
  if (!modelUnderstood) {
    const QString reason = QString::fromStdString(modelError);
    form->dialogs.showError(
        ftdiModel ? QCoreApplication::translate(
                        "Program", "%1\nDas FT232R-Modell läuft ohne diese Einstellung.")
                        .arg(reason)
                  : QCoreApplication::translate("Program", "%1\nFTDI-Ports öffnen echte Kabel.")
                        .arg(reason));
  }
  // A file named on the command line (a desktop's "open with") is written as
  // if chosen in the Flash page's dialog, once the window is up and has said
  // what it had to say; the dialog would answer with the whole path.
  if (const std::string file = StartupOptionsFrom(arguments).hexFile; !file.empty()) {
    const std::string path =
        QFileInfo(QString::fromStdString(file)).absoluteFilePath().toStdString();
    QMetaObject::invokeMethod(
        form.get(), [window = form.get(), path] { window->WriteHexFile(path); },
        Qt::QueuedConnection);
  }
  return form;
}

StartupOptions StartupOptionsFrom(const QStringList& arguments) {
  const std::vector<std::string> words = Words(arguments);
  const std::vector<const char*> argv = Argv(words);
  const CommandLine line =
      ParseCommandLine(WithoutLanguageOption(static_cast<int>(argv.size()), argv.data()));
  return line.action == StartAction::Window ? line.options : StartupOptions{};
}

bool FtdiModelInUse() { return ftdiModel; }

}  // namespace korvane
