// SPDX-License-Identifier: GPL-3.0-or-later
// korvane's command line on Windows: COM ports, %VARIABLES%, the per-user
// folder for local data, and the console of cmd.exe, which gives a program
// of the window kind no standard handles of its own.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

#include "app/command_line.h"
#include "i18n/language.h"

namespace korvane {
namespace {

bool Missing(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

}  // namespace

void ReachStartingConsole() {
  const bool noOutput = Missing(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool noError = Missing(GetStdHandle(STD_ERROR_HANDLE));
  // Output redirected to a file or a pipe already has its handles.
  if (!noOutput && !noError) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // The runtime's streams started without a descriptor: they get one of
  // their own on the console, whatever FillMissingStandardStreams then puts
  // in the standard places.
  if (noOutput) std::freopen("CONOUT$", "w", stdout);
  if (noError) std::freopen("CONOUT$", "w", stderr);
}

// Marked here, translated where the help is put together.
WindowSystemHelp WindowSystemHelpText() {
  return {
      TrNoop("  KORVANE_COM<n>     das Gerät hinter COM<n> im Menü COM: ein anderer COM-Port\n"
             "                     wie COM12, ftdi für ein FT232R-Kabel oder sim für den\n"
             "                     eingebauten simulierten Chip; ohne sie ist COM<n> die\n"
             "                     COM-Schnittstelle \\\\.\\COM<n> des Systems\n"),
      TrNoop("  KORVANE_SIM_STATE  Zustandsdatei des simulierten Chips (Vorgabe:\n"
             "                     %LOCALAPPDATA%\\Korvane\\sim-atmega8.bin; jeder andere\n"
             "                     Chip hat seine eigene, etwa sim-atmega328p.bin)\n"),
  };
}

}  // namespace korvane
