// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built korvane-cli as a user would, with its own environment, and
// collects what it printed and its exit status. One definition per OS,
// chosen by CMake (run_cli_posix.cpp, run_cli_win32.cpp).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace korvane::testing {

struct CliRun {
  int exitCode = -1;
  std::string out, err;
  double seconds = 0;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// This test program's process id, for names of its own.
int64_t ProcessId();
// The system's error number for a path with nothing there (ENOENT,
// ERROR_FILE_NOT_FOUND).
int NoSuchFileError();

// Runs korvane-cli to its end with `env` added to (or replacing entries of)
// this process's environment and `input` on stdin (a file holding it; with
// none, the null device); stdout and stderr are caught separately. On
// Windows, where a variable cannot be empty, "" leaves it out.
CliRun RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& input = "");

// Which standard streams korvane-cli starts without: closed on POSIX, no
// handle at all on Windows.
struct ClosedStreams {
  bool input = false, output = false, error = false;
};

// RunCli with some standard streams missing; what it printed on the others.
CliRun RunCliClosing(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, ClosedStreams closed);

// korvane-cli left running, as RunCli starts it but with its output thrown
// away; killed, at the latest, when this goes.
class BackgroundCli {
 public:
  BackgroundCli(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env);
  ~BackgroundCli();
  BackgroundCli(const BackgroundCli&) = delete;
  BackgroundCli& operator=(const BackgroundCli&) = delete;

  bool started() const { return id_ > 0; }
  int64_t id() const { return id_; }
  // Ends it at once, as a crash or a killed task would, and waits for that.
  void Kill();

 private:
  int64_t id_ = 0;
  [[maybe_unused]] intptr_t handle_ = 0;  // Windows' handle of the process
};

}  // namespace korvane::testing
