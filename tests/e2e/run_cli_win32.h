// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli on Windows with its stdout and stderr on a handle of the
// caller's, such as a console screen buffer, instead of on pipes.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/run_cli.h"

namespace korvane::testing {

// Runs korvane-cli to its end with both outputs on `output` (inheritable)
// and the environment as RunCli makes it; its exit status, or -1 when it
// did not start.
int RunCliWritingTo(HANDLE output, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env);

// RunCli for a copy of korvane-cli elsewhere (`program`, its path), so that
// it finds the libraries beside it there.
CliRun RunCliAt(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env, const std::string& input = "");

}  // namespace korvane::testing
