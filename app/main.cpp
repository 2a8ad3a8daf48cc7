// SPDX-License-Identifier: GPL-3.0-or-later
// korvane [DATEI.hex] [--lang de|en]: the window. With KORVANE_COM<n>=sim a port is the built-in
// simulated adapter and ATmega8, running in real time (virtual with
// KORVANE_SIM_CLOCK=virtual), so the whole job can be watched without hardware;
// KORVANE_COM<n>=ftdi is an FT232R cable (or, with KORVANE_FTDI_MODEL=1, our
// model of one in front of that simulated chip). --help and --version print
// and end before Qt starts, so they need no display.
#include <QApplication>
#include <memory>

#include "app/command_line.h"
#include "app/program.h"
#include "cli/standard_streams.h"
#include "i18n/language.h"

int main(int argc, char** argv) {
  // Reading the line opens nothing: the language comes from it and the environment.
  korvane::SetLanguage(korvane::ChooseLanguage(argc, argv).language);
  const korvane::CommandLine line =
      korvane::ParseCommandLine(korvane::WithoutLanguageOption(argc, argv));
  if (line.action != korvane::StartAction::Window) korvane::ReachStartingConsole();
  // Before Qt or the simulated chip opens a file that could get a standard descriptor.
  if (korvane::FillMissingStandardStreams().unfilled) return 1;
  if (line.action != korvane::StartAction::Window) return korvane::AnswerWithoutWindow(line);
  QApplication application(argc, argv);
  const std::unique_ptr<korvane::TForm1> form = korvane::StartProgram();
  return QApplication::exec();
}
