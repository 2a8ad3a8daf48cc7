// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/app/os_support.h"

namespace korvane::testing {

void PrepareQtEnvironment() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  // Qt wants a private runtime folder and complains on every start without.
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("korvane-runtime-" + std::to_string(::getuid())))
          .string();
  ::mkdir(dir.c_str(), 0700);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir));
}

std::vector<NotAFile> OsNotAFiles() {
  return {
      // Opening it would wait for a writer for ever.
      {"a FIFO",
       [](const std::string& path) {
         ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
       }},
      // Reading it would never end.
      {"a link to /dev/zero",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
  };
}

double ThreadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace korvane::testing
