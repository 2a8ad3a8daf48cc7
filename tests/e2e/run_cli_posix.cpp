// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli started with posix_spawn, its output into two files.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "tests/e2e/run_cli.h"

extern char** environ;

namespace korvane::testing {
namespace {

// Starts korvane-cli with stdin from inPath and its output into the two
// files, the streams in `closed` closed instead; returns its pid, or 0 when
// it could not be started.
pid_t SpawnCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const std::string& inPath, const std::string& outPath, const std::string& errPath,
               ClosedStreams closed = {}) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> envText;
  for (const auto& [k, v] : merged) envText.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argText{KORVANE_CLI};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argText) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int writing = O_WRONLY | O_CREAT | O_TRUNC;
  const struct {
    bool closed;
    const std::string& path;
    int flags;
  } streams[] = {{closed.input, inPath, O_RDONLY},
                 {closed.output, outPath, writing},
                 {closed.error, errPath, writing}};
  for (int fd = 0; fd <= 2; ++fd) {
    if (streams[fd].closed) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, streams[fd].path.c_str(), streams[fd].flags,
                                       0644);
    }
  }
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

CliRun RunSpawned(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env, const std::string& input,
                  ClosedStreams closed) {
  static int serial = 0;
  const std::string base = ::testing::TempDir() + "cli-" + std::to_string(::getpid()) + "-" +
                           std::to_string(serial++);
  const std::string outPath = base + ".out", errPath = base + ".err";
  std::string inPath = "/dev/null";
  if (!input.empty()) {
    inPath = base + ".in";
    std::ofstream(inPath, std::ios::binary) << input;
  }
  CliRun run;
  const auto start = std::chrono::steady_clock::now();
  if (const pid_t pid = SpawnCli(args, env, inPath, outPath, errPath, closed); pid != 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.out = ReadWhole(outPath);
  run.err = ReadWhole(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  if (!input.empty()) std::remove(inPath.c_str());
  return run;
}

}  // namespace

int64_t ProcessId() { return ::getpid(); }

int NoSuchFileError() { return ENOENT; }

CliRun RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& input) {
  return RunSpawned(args, env, input, {});
}

CliRun RunCliClosing(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, ClosedStreams closed) {
  return RunSpawned(args, env, "", closed);
}

BackgroundCli::BackgroundCli(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env)
    : id_(SpawnCli(args, env, "/dev/null", "/dev/null", "/dev/null")) {}

BackgroundCli::~BackgroundCli() { Kill(); }

void BackgroundCli::Kill() {
  if (id_ <= 0) return;
  ::kill(static_cast<pid_t>(id_), SIGKILL);
  ::waitpid(static_cast<pid_t>(id_), nullptr, 0);
  id_ = 0;
}

}  // namespace korvane::testing
