// SPDX-License-Identifier: GPL-3.0-or-later
// korvane [--lang de|en]: the window. With KORVANE_COM<n>=sim a port is the built-in
// simulated adapter and ATmega8, running in real time (virtual with
// KORVANE_SIM_CLOCK=virtual), so the whole job can be watched without hardware;
// KORVANE_COM<n>=ftdi is an FT232R cable (or, with KORVANE_FTDI_MODEL=1, our
// model of one in front of that simulated chip).
#include <QApplication>
#include <memory>

#include "app/program.h"
#include "cli/standard_streams.h"

int main(int argc, char** argv) {
  // Before Qt or the simulated chip opens a file that could get a standard descriptor.
  if (korvane::FillMissingStandardStreams().unfilled) return 1;
  QApplication application(argc, argv);
  const std::unique_ptr<korvane::TForm1> form = korvane::StartProgram();
  return QApplication::exec();
}
