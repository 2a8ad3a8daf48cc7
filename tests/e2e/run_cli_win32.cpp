// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli started with CreateProcess, its stdout and stderr each through
// a pipe of its own that a thread drains, so that neither can fill up and
// stop the program.
#include "tests/e2e/run_cli_win32.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/run_cli.h"

namespace korvane::testing {
namespace {

constexpr DWORD kLongestRunMs = 120000;

// Names of variables are the same whatever their case.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::toupper(static_cast<unsigned char>(x)) <
             std::toupper(static_cast<unsigned char>(y));
    });
  }
};

// NAME=value entries one after the other, each ending in a NUL, and one
// NUL more at the end.
std::string EnvironmentBlock(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string, NoCase> merged;
  for (char** e = _environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=', 1);  // "=C:=C:\..." names start with "="
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    if (value.empty()) {
      merged.erase(name);
    } else {
      merged[name] = value;
    }
  }
  std::string block;
  for (const auto& [name, value] : merged) block += name + "=" + value + '\0';
  return block + '\0';
}

// One argument as the C runtime's command line parser will give it back:
// quoted when it holds blanks or quotes, backslashes doubled before a quote.
std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = Quoted(program);
  for (const std::string& arg : args) line += " " + Quoted(arg);
  return line;
}

HANDLE Inheritable(HANDLE handle) {
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

HANDLE OpenNul(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                     nullptr);
}

// Starts korvane-cli with the three handles as its stdin, stdout and
// stderr; false when it did not start.
bool Start(const std::string& program, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, HANDLE in, HANDLE out, HANDLE err,
           PROCESS_INFORMATION* process) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::string line = CommandLine(program, args);
  std::string block = EnvironmentBlock(env);
  return CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, block.data(), nullptr,
                        &startup, process) != 0;
}

// Reads a pipe to its end on a thread of its own.
class Drain {
 public:
  explicit Drain(HANDLE pipe)
      : thread_([this, pipe] {
          char buffer[4096];
          DWORD got = 0;
          while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
            bytes_.append(buffer, got);
          CloseHandle(pipe);
        }) {}
  std::string Take() {
    thread_.join();
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
  std::thread thread_;
};

}  // namespace

int64_t ProcessId() { return GetCurrentProcessId(); }

int NoSuchFileError() { return ERROR_FILE_NOT_FOUND; }

namespace {

// `input` in a file of its own, opened for the child to inherit as its stdin;
// the null device when there is none. The file goes when the handle closes.
HANDLE InputFile(const std::string& input) {
  if (input.empty()) return OpenNul(GENERIC_READ);
  static int serial = 0;
  const std::string path = ::testing::TempDir() + "cli-" + std::to_string(GetCurrentProcessId()) +
                           "-" + std::to_string(serial++) + ".in";
  std::ofstream(path, std::ios::binary) << input;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                     OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// RunCliAt, the streams in `closed` started without a handle (NULL).
CliRun RunClosing(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env, const std::string& input,
                  ClosedStreams closed) {
  CliRun run;
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, nullptr, 0)) return run;
  if (!CreatePipe(&errRead, &errWrite, nullptr, 0)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return run;
  }
  const HANDLE in = closed.input ? nullptr : InputFile(input);
  const auto start = std::chrono::steady_clock::now();
  PROCESS_INFORMATION process{};
  const bool started =
      Start(program, args, env, in, closed.output ? nullptr : Inheritable(outWrite),
            closed.error ? nullptr : Inheritable(errWrite), &process);
  // Only the child may hold the write ends now, so that the pipes end with it.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (in != nullptr && in != INVALID_HANDLE_VALUE) CloseHandle(in);
  Drain out(outRead), err(errRead);
  if (started) {
    if (WaitForSingleObject(process.hProcess, kLongestRunMs) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 255);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.out = out.Take();
  run.err = err.Take();
  return run;
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& input) {
  return RunCliAt(KORVANE_CLI, args, env, input);
}

CliRun RunCliAt(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env, const std::string& input) {
  return RunClosing(program, args, env, input, {});
}

CliRun RunCliClosing(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, ClosedStreams closed) {
  return RunClosing(KORVANE_CLI, args, env, "", closed);
}

int RunCliWritingTo(HANDLE output, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env) {
  const HANDLE in = OpenNul(GENERIC_READ);
  PROCESS_INFORMATION process{};
  const bool started = Start(KORVANE_CLI, args, env, in, output, output, &process);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (!started) return -1;
  if (WaitForSingleObject(process.hProcess, kLongestRunMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 255);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

BackgroundCli::BackgroundCli(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
  const HANDLE in = OpenNul(GENERIC_READ), out = OpenNul(GENERIC_WRITE);
  PROCESS_INFORMATION process{};
  if (Start(KORVANE_CLI, args, env, in, out, out, &process)) {
    CloseHandle(process.hThread);
    handle_ = reinterpret_cast<intptr_t>(process.hProcess);
    id_ = process.dwProcessId;
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
}

BackgroundCli::~BackgroundCli() { Kill(); }

void BackgroundCli::Kill() {
  if (handle_ == 0) return;
  const HANDLE process = reinterpret_cast<HANDLE>(handle_);
  TerminateProcess(process, 255);
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  handle_ = 0;
  id_ = 0;
}

}  // namespace korvane::testing
