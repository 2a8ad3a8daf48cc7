// SPDX-License-Identifier: GPL-3.0-or-later
// korvane's command line, read before Qt starts: --help and --version print
// and end without a display, a wrong call ends with exit 2, and anything else
// opens the window with what the line asked of it. Qt-free; the system's own
// parts (paths, console) are in command_line_posix.cpp and _win32.cpp.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// What the window is asked to do once it is up.
struct StartupOptions {
  // The one file named on the command line, as given ("" for none): to be
  // written as if it had been chosen in the Flash page's file dialog.
  std::string hexFile;
};

enum class StartAction { Window, Help, Version, WrongCall };

struct CommandLine {
  StartAction action = StartAction::Window;
  StartupOptions options;
  std::string error;  // for WrongCall: what is wrong, in the current language
};

// `words` are the arguments as WithoutLanguageOption leaves them, the
// program's name first. The first of --help, --version and a wrong call
// decides; Qt's own options (-platform NAME, -style=NAME ...) and their
// values are left for Qt. After "--" every word is a file.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

// The texts printed, in the current language.
std::string WindowHelpText();
std::string WindowVersionText();

// Prints what a line other than Window asks for (help and version on
// stdout, a wrong call on stderr) and returns the exit status: 0 when
// printed, 2 for a wrong call, 1 when stdout could not take the text.
int AnswerWithoutWindow(const CommandLine& line);

// Where a program of the window kind was started from a console that gave
// it no standard streams (Windows), its output goes to that console from
// now on; elsewhere nothing to do.
void ReachStartingConsole();

// The system's part of the help: the lines for KORVANE_COM<n> and
// KORVANE_SIM_STATE, each a TrNoop text.
struct WindowSystemHelp {
  const char* comPorts;
  const char* simState;
};
WindowSystemHelp WindowSystemHelpText();

}  // namespace korvane
