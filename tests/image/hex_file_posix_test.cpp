// SPDX-License-Identifier: GPL-3.0-or-later
// Special files a user may pick by mistake, or a path may turn into: each is
// refused at once, without waiting for a writer or reading without end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "image/hex.h"
#include "tests/support/hex_text.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Loads on a thread of its own, so that a load that blocks fails the test
// instead of hanging it.
HexLoad LoadPromptly(const std::string& path) {
  std::packaged_task<HexLoad()> task([path] { return HexLoadFile(path); });
  std::future<HexLoad> done = task.get_future();
  std::thread(std::move(task)).detach();
  if (done.wait_for(5s) == std::future_status::timeout) {
    ADD_FAILURE() << path << ": HexLoadFile did not return within 5 s";
    // A writer that comes and goes lets a reader waiting on a FIFO see its end.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    if (done.wait_for(5s) == std::future_status::timeout) {
      std::fprintf(stderr, "%s: HexLoadFile still blocks, giving up\n", path.c_str());
      std::_Exit(1);
    }
  }
  return done.get();
}

class HexFilePosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("korvane-hex-posix-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
    if (held_ >= 0) ::close(held_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Fifo(const std::string& name) const {
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    return path;
  }

  std::string Socket() {
    const std::string path = (dir_ / "sock.hex").string();
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    return path;
  }

  std::string Link(const std::string& name, const std::string& target) const {
    const fs::path link = dir_ / name;
    fs::create_symlink(target, link);
    return link.string();
  }

  fs::path dir_;
  int socket_ = -1;
  int held_ = -1;  // a FIFO's writer end, closed after its case
};

TEST_F(HexFilePosixTest, SpecialFilesAreRefusedAtOnce) {
  struct Case {
    const char* what;
    std::function<std::string()> make;
  };
  const Case cases[] = {
      // Reads as endless zero bytes: once an out-of-memory abort.
      {"/dev/zero", [] { return std::string("/dev/zero"); }},
      // Opening it for reading would wait for a writer for ever.
      {"a FIFO", [&] { return Fifo("fifo.hex"); }},
      {"a FIFO a writer holds open",
       [&] {
         const std::string path = Fifo("held.hex");
         // Opened read-write, so that opening it never waits; data is waiting.
         const int held = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
         EXPECT_GE(held, 0);
         const std::string text = testing::Lines({testing::kEnd});
         EXPECT_EQ(::write(held, text.data(), text.size()), static_cast<ssize_t>(text.size()));
         held_ = held;
         return path;
       }},
      {"a socket", [&] { return Socket(); }},
      {"a link to a FIFO", [&] { return Link("link.hex", Fifo("target")); }},
      {"a link to /dev/zero", [&] { return Link("zero.hex", "/dev/zero"); }},
  };
  for (const Case& c : cases) {
    const std::string path = c.make();
    const auto start = std::chrono::steady_clock::now();
    const HexLoad load = LoadPromptly(path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << c.what;
    EXPECT_FALSE(load.ok) << c.what;
    EXPECT_EQ(load.errorLine, 0) << c.what;
    EXPECT_EQ(load.error, path + ": keine reguläre Datei (ein Gerät, eine FIFO oder ein Ordner)")
        << c.what;
    EXPECT_FALSE(load.image.has_value()) << c.what;
    if (held_ >= 0) ::close(held_);
    held_ = -1;
  }
}

}  // namespace
}  // namespace korvane
