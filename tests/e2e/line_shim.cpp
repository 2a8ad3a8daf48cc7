// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into korvane-cli by the end-to-end tests: the control-line
// ioctls on one pseudo-terminal go to a simulated ATmega8 instead of the
// kernel (a pty has no modem lines), so the real POSIX backend drives a chip.
// The chip's memories come from and go back to $KORVANE_SIM_STATE.
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/isp_chip.h"
#include "sim/chip_file.h"

namespace {

using namespace korvane::sim;

struct Shim {
  bool active = false;
  dev_t device = 0;
  IspChip target;
  std::string statePath;
  Counters counters;
  std::vector<Event> events;
  std::vector<std::string> violations;
  bool dtr = false, rts = false, brk = false;

  Shim() {
    const char* path = std::getenv("KORVANE_SHIM_DEVICE");
    const char* state = std::getenv("KORVANE_SIM_STATE");
    struct stat st{};
    if (!path || !state || ::stat(path, &st) != 0) return;
    device = st.st_rdev;
    statePath = state;
    ChipState chip;
    if (const korvane::Result loaded = LoadChipFile(statePath, &chip); !loaded) {
      std::fprintf(stderr, "line shim: %s\n", loaded.Text().c_str());
      return;
    }
    target.Attach(&counters, &events, &violations);
    target.Renew(chip);
    target.SetPowered(true, Now());
    active = true;
  }

  ~Shim() {
    if (!active) return;
    static_cast<void>(SaveChipFile(statePath, target.Memories()));
    if (FILE* f = std::fopen((statePath + ".violations").c_str(), "w")) {
      std::fprintf(f, "%zu\n", violations.size());
      for (const auto& v : violations) std::fprintf(f, "%s\n", v.c_str());
      std::fclose(f);
    }
  }

  static int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
  }

  bool Owns(int fd) const {
    struct stat st{};
    return active && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
  }

  void Lines(int bits, bool on) {
    if (bits & TIOCM_DTR) target.SetMosi(dtr = on, Now());
    if (bits & TIOCM_RTS) target.SetReset(rts = on, Now());
  }
};

Shim& TheShim() {
  static Shim shim;
  return shim;
}

using IoctlFn = int (*)(int, unsigned long, ...);

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);

  Shim& shim = TheShim();
  const bool lineRequest = request == TIOCMBIS || request == TIOCMBIC || request == TIOCMGET ||
                           request == TIOCSBRK || request == TIOCCBRK;
  if (lineRequest && shim.Owns(fd)) {
    switch (request) {
      case TIOCMBIS: shim.Lines(*static_cast<int*>(arg), true); return 0;
      case TIOCMBIC: shim.Lines(*static_cast<int*>(arg), false); return 0;
      case TIOCSBRK: shim.target.SetSck(shim.brk = true, Shim::Now()); return 0;
      case TIOCCBRK: shim.target.SetSck(shim.brk = false, Shim::Now()); return 0;
      case TIOCMGET:
        *static_cast<int*>(arg) = (shim.dtr ? TIOCM_DTR : 0) | (shim.rts ? TIOCM_RTS : 0) |
                                  (shim.target.Miso() ? TIOCM_CTS : 0);
        return 0;
    }
  }
  static IoctlFn next = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
  return next(fd, request, arg);
}
