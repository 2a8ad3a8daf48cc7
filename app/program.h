// SPDX-License-Identifier: GPL-3.0-or-later
// How korvane starts: Qt's own German texts, the simulated chip as the
// environment sets it up, the window shown. main() is only this, so the
// tests start the program the way a user does.
#pragma once

#include <functional>
#include <memory>

#include "app/main_window.h"

namespace korvane {

// Installs Qt's German texts (file dialog, message box buttons) from Qt's
// translations folder, which a static build takes from qt.conf beside the
// program. False when they are not there; the window then works in English
// where Qt speaks.
bool InstallQtTexts();

// Starts the program in a QApplication already made and shows its window.
// `prepare` runs on the window before it shows (tests put their dialog
// answers in place there).
std::unique_ptr<TForm1> StartProgram(const std::function<void(TForm1&)>& prepare = {});

// Whether "ftdi…" ports open our FT232R model on the simulated chip
// (KORVANE_FTDI_MODEL=1 when StartProgram ran) rather than a real cable.
bool FtdiModelInUse();

}  // namespace korvane
