// SPDX-License-Identifier: GPL-3.0-or-later
// How korvane starts: the language (--lang, else the environment), Qt's own
// German texts or the window's English ones, the simulated chip as the
// environment sets it up, the window shown. main() is only this, so the
// tests start the program the way a user does.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>

#include "app/command_line.h"
#include "app/main_window.h"
#include "i18n/language.h"

namespace korvane {

// Installs Qt's German texts (file dialog, message box buttons) from Qt's
// translations folder, which a static build takes from qt.conf beside the
// program. False when they are not there; the window then works in English
// where Qt speaks.
bool InstallQtTexts();

// Sets the language of the core and of windows made from now on. German is
// the code's own, with Qt's German texts beside it; English comes from
// korvane_en.qm beside the program (see KorvaneTextFolders), Qt then
// speaking its own English. False when English was asked for and
// korvane_en.qm was not found: the window's own texts stay German.
bool UseLanguage(Language language);

// Where korvane_en.qm is looked for, first first: the installed share
// folder, the translations folder of the Windows zip, the program's own.
QStringList KorvaneTextFolders();

// Starts the program in a QApplication already made and shows its window.
// `arguments` are the command line (QApplication's, when not given): a
// --lang in it chooses the language over the environment's, and a wrong one
// is told once the window is up. `prepare` runs on the window before it
// shows (tests put their dialog answers in place there).
std::unique_ptr<TForm1> StartProgram(const std::function<void(TForm1&)>& prepare = {});
std::unique_ptr<TForm1> StartProgram(const QStringList& arguments,
                                     const std::function<void(TForm1&)>& prepare = {});

// What the command line asks of the window (the file to write first), from
// `arguments` as StartProgram takes them; empty options where the line has
// none or is a wrong call, which main() has refused before the window.
StartupOptions StartupOptionsFrom(const QStringList& arguments);

// Whether "ftdi…" ports open our FT232R model on the simulated chip
// (KORVANE_FTDI_MODEL=1 when StartProgram ran) rather than a real cable.
bool FtdiModelInUse();

}  // namespace korvane
