// SPDX-License-Identifier: GPL-3.0-or-later
// Pseudo consoles are looked up at run time, so that a test program still
// starts on a Windows without them and can say so.
#include "tests/support/console_win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace korvane::testing {
namespace {

using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
using ClosePseudoConsoleFn = void(WINAPI*)(void*);
// ProcThreadAttributeValue(22, FALSE, TRUE, FALSE), for SDKs that lack it.
constexpr DWORD_PTR kPseudoConsoleAttribute = 0x00020016;
constexpr DWORD kLongestRunMs = 120000;
// Set for the second run, so that it does not start a third.
constexpr char kSecondRun[] = "KORVANE_TEST_IN_PSEUDO_CONSOLE";

struct ConsoleRun {
  std::string error;  // why it did not run; empty when it did
  DWORD exitCode = 0;
};

ConsoleRun RunInPseudoConsole(const std::string& commandLine) {
  ConsoleRun run;
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto create = reinterpret_cast<CreatePseudoConsoleFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "CreatePseudoConsole")));
  const auto close = reinterpret_cast<ClosePseudoConsoleFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "ClosePseudoConsole")));
  if (create == nullptr || close == nullptr) {
    run.error = "this Windows has no pseudo consoles";
    return run;
  }
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  if (!CreatePipe(&inRead, &inWrite, nullptr, 0) || !CreatePipe(&outRead, &outWrite, nullptr, 0)) {
    run.error = "CreatePipe failed: " + std::to_string(GetLastError());
    return run;
  }
  void* console = nullptr;
  const HRESULT made = create(COORD{200, 50}, inRead, outWrite, 0, &console);
  // The console holds its own copies of these two.
  CloseHandle(inRead);
  CloseHandle(outWrite);
  if (FAILED(made)) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    run.error = "CreatePseudoConsole failed: " + std::to_string(made);
    return run;
  }
  // Taken all along and dropped: a console whose output is not read stops
  // the program that writes to it.
  std::thread drain([outRead] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
  });

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  // Wine hands a program in a pseudo console this one's stdout and stderr
  // unless told otherwise; the second run's verdict comes back in a file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nul =
      CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                  OPEN_EXISTING, 0, nullptr);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = startup.StartupInfo.hStdOutput = startup.StartupInfo.hStdError =
      nul;
  PROCESS_INFORMATION process{};
  std::string line = commandLine;
  const bool listed = InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size);
  const bool started =
      listed &&
      UpdateProcThreadAttribute(startup.lpAttributeList, 0, kPseudoConsoleAttribute, console,
                                sizeof console, nullptr, nullptr) &&
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                     nullptr, nullptr, &startup.StartupInfo, &process);
  if (!started) {
    run.error = "the program did not start: " + std::to_string(GetLastError());
  } else {
    if (WaitForSingleObject(process.hProcess, kLongestRunMs) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, INFINITE);
      run.error = "still running after " + std::to_string(kLongestRunMs / 1000) + " s";
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (listed) DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  close(console);  // ends the output, and with it the drain
  CloseHandle(inWrite);
  drain.join();
  CloseHandle(outRead);
  return run;
}

}  // namespace

HANDLE NewScreenBuffer() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  DWORD mode = 0;
  if (buffer != INVALID_HANDLE_VALUE && !GetConsoleMode(buffer, &mode)) {
    CloseHandle(buffer);
    return INVALID_HANDLE_VALUE;
  }
  // Tall enough that the whole --help stays on it: a new buffer has the
  // window's height, and rows scrolled off it cannot be read back.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (buffer != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(buffer, &info))
    SetConsoleScreenBufferSize(buffer, COORD{info.dwSize.X, 500});
  return buffer;
}

bool HaveConsole() {
  HANDLE probe = NewScreenBuffer();
  if (probe == INVALID_HANDLE_VALUE && AllocConsole()) probe = NewScreenBuffer();
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

std::vector<std::wstring> ScreenRows(HANDLE buffer) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::vector<std::wstring> rows;
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return rows;
  const SHORT width = info.dwSize.X;
  std::wstring row(static_cast<size_t>(width), L' ');
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD got = 0;
    ReadConsoleOutputCharacterW(buffer, row.data(), static_cast<DWORD>(width), COORD{0, y}, &got);
    const std::wstring text = row.substr(0, got);
    const size_t end = text.find_last_not_of(L' ');
    rows.push_back(end == std::wstring::npos ? L"" : text.substr(0, end + 1));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

void RunThisTestInAConsole() {
  ASSERT_EQ(std::getenv(kSecondRun), nullptr) << "no console that works, even in a pseudo console";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string report =
      ::testing::TempDir() + "console-run-" + std::to_string(GetCurrentProcessId()) + ".json";
  std::remove(report.c_str());
  SetEnvironmentVariableA(kSecondRun, "1");
  const ConsoleRun run = RunInPseudoConsole("\"" + std::string(self) + "\" --gtest_filter=" + name +
                                            " --gtest_output=json:" + report);
  SetEnvironmentVariableA(kSecondRun, nullptr);
  if (!run.error.empty()) GTEST_SKIP() << "no console to be had here: " << run.error;
  std::ifstream in(report);
  const std::string verdict{std::istreambuf_iterator<char>(in), {}};
  in.close();
  std::remove(report.c_str());
  EXPECT_EQ(run.exitCode, 0u) << name << " failed in a pseudo console:\n" << verdict;
  EXPECT_NE(verdict.find("\"tests\": 1,"), std::string::npos) << verdict;
  EXPECT_NE(verdict.find("\"failures\": 0,"), std::string::npos) << verdict;
}

}  // namespace korvane::testing
