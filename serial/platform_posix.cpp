// SPDX-License-Identifier: GPL-3.0-or-later
// The seam on POSIX: a serial device is a tty driven through termios and the
// modem-control ioctls, time is CLOCK_MONOTONIC. Reads and writes wait with
// ppoll against a deadline, because termios' tenths of a second are far too
// coarse for the millisecond time-outs the protocol layer relies on.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/serial.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "i18n/language.h"
#include "serial/platform.h"

namespace korvane::platform {
namespace {

struct SpeedCode {
  uint32_t baud;
  speed_t code;
};

// termios only knows a fixed set of rates; anything else is refused rather
// than silently rounded to a neighbour.
constexpr SpeedCode kSpeeds[] = {
    {50, B50},           {75, B75},     {110, B110},   {134, B134},     {150, B150},
    {200, B200},         {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

// Mark and space parity need the "stick parity" flag, which not every libc
// names; without it those parities are refused.
#ifdef CMSPAR
constexpr tcflag_t kStickParity = CMSPAR;
#else
constexpr tcflag_t kStickParity = 0;
#endif

// The parts of c_cflag that SetSettings decides and reads back.
constexpr tcflag_t kLineFlags = CSIZE | CSTOPB | PARENB | PARODD | kStickParity | CRTSCTS;

// The driver's running receive-error counts, where it keeps them.
struct ErrorCounters {
  uint32_t overrun = 0;
  uint32_t frame = 0;
  uint32_t parity = 0;
};

#if defined(__linux__)
// Only drivers of real UARTs keep counters; a pseudo-terminal refuses.
int ReadErrorCounters(int fd, ErrorCounters* counters) {
  serial_icounter_struct icount{};
  if (ioctl(fd, TIOCGICOUNT, &icount) != 0) return errno;
  // A full UART and a full tty buffer both lose characters.
  counters->overrun =
      static_cast<uint32_t>(icount.overrun) + static_cast<uint32_t>(icount.buf_overrun);
  counters->frame = static_cast<uint32_t>(icount.frame);
  counters->parity = static_cast<uint32_t>(icount.parity);
  return 0;
}
#else
int ReadErrorCounters(int /*fd*/, ErrorCounters* /*counters*/) { return ENOTTY; }
#endif

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerSecond = 1000000000;

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

timespec ToTimespec(int64_t ns) {
  timespec span{};
  span.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
  span.tv_nsec = static_cast<long>(ns % kNsPerSecond);
  return span;
}

bool SpeedCodeFor(uint32_t baud, speed_t* code) {
  for (const SpeedCode& entry : kSpeeds) {
    if (entry.baud == baud) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

bool BaudFor(speed_t code, uint32_t* baud) {
  for (const SpeedCode& entry : kSpeeds) {
    if (entry.code == code) {
      *baud = entry.baud;
      return true;
    }
  }
  return false;
}

tcflag_t SizeFlag(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

int DataBitsOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

tcflag_t ParityFlags(Parity parity) {
  switch (parity) {
    case Parity::Odd:
      return PARENB | PARODD;
    case Parity::Even:
      return PARENB;
    case Parity::Mark:
      return PARENB | kStickParity | PARODD;
    case Parity::Space:
      return PARENB | kStickParity;
    case Parity::None:
      break;
  }
  return 0;
}

Parity ParityOf(tcflag_t cflag) {
  if ((cflag & PARENB) == 0) return Parity::None;
  bool odd = (cflag & PARODD) != 0;
  if (kStickParity != 0 && (cflag & kStickParity) != 0) return odd ? Parity::Mark : Parity::Space;
  return odd ? Parity::Odd : Parity::Even;
}

// One open tty. The descriptor stays non-blocking; every wait is a ppoll
// bounded by the time-outs.
class TtyPort final : public Port {
 public:
  // The counters run from whenever the driver started them; what counts is
  // what they add from the open on.
  explicit TtyPort(int fd) : fd_(fd) { countsErrors_ = ReadErrorCounters(fd_, &counted_) == 0; }
  ~TtyPort() override { close(fd_); }
  TtyPort(const TtyPort&) = delete;
  TtyPort& operator=(const TtyPort&) = delete;

  Status GetSettings(LineSettings* settings) override {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return Status::Fail("tcgetattr", errno);
    BaudFor(cfgetospeed(&tio), &settings->baud);
    settings->parity = ParityOf(tio.c_cflag);
    settings->dataBits = DataBitsOf(tio.c_cflag);
    // A UART given two stop bits with five-bit characters sends one and a
    // half, so that is what the flag means there.
    if ((tio.c_cflag & CSTOPB) == 0) {
      settings->stopBits = StopBits::One;
    } else {
      settings->stopBits = settings->dataBits == 5 ? StopBits::OnePointFive : StopBits::Two;
    }
    return Status::Ok();
  }

  Status SetSettings(const LineSettings& settings) override {
    speed_t speed = 0;
    if (!SpeedCodeFor(settings.baud, &speed)) return Status::Fail("cfsetospeed", EINVAL);
    if (settings.dataBits < 5 || settings.dataBits > 8) return Status::Fail("tcsetattr", EINVAL);
    bool stick = settings.parity == Parity::Mark || settings.parity == Parity::Space;
    if (stick && kStickParity == 0) return Status::Fail("tcsetattr", EINVAL);

    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return Status::Fail("tcgetattr", errno);
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_cflag &= ~kLineFlags;
    tio.c_cflag |= CLOCAL | CREAD | SizeFlag(settings.dataBits) | ParityFlags(settings.parity);
    if (settings.stopBits != StopBits::One) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetospeed(&tio, speed) != 0) return Status::Fail("cfsetospeed", errno);
    if (cfsetispeed(&tio, speed) != 0) return Status::Fail("cfsetispeed", errno);
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) return Status::Fail("tcsetattr", errno);

    // tcsetattr succeeds when any part of the request took; only reading the
    // result back shows whether the driver accepted all of it.
    termios actual{};
    if (tcgetattr(fd_, &actual) != 0) return Status::Fail("tcgetattr", errno);
    if ((actual.c_cflag & kLineFlags) != (tio.c_cflag & kLineFlags) ||
        cfgetospeed(&actual) != speed || cfgetispeed(&actual) != speed) {
      return Status::Fail("tcsetattr", EINVAL);
    }

    // Devices without modem lines (pseudo-terminals, some adapters) refuse
    // these; the line settings are in place all the same, so that does not
    // count against the open. The line procedures report it on first use.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd_, TIOCMBIC, &lines);
    (void)ioctl(fd_, TIOCCBRK, 0);
    return Status::Ok();
  }

  Status SetTimeouts(const Timeouts& timeouts) override {
    timeouts_ = timeouts;
    return Status::Ok();
  }

  Status WriteByte(uint8_t value, bool* written) override {
    *written = false;
    int64_t allowance =
        int64_t{timeouts_.writeTotalMultiplierMs} + int64_t{timeouts_.writeTotalConstantMs};
    int64_t deadline = MonotonicNs() + allowance * kNsPerMs;
    for (;;) {
      ssize_t n = write(fd_, &value, 1);
      if (n == 1) {
        *written = true;
        return Status::Ok();
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Status::Fail("write", errno);
      bool ready = false;
      if (Status waited = WaitFor(POLLOUT, deadline, &ready); !waited.ok) return waited;
      if (!ready) return Status::Ok();
    }
  }

  Status ReadWaiting(uint8_t* buffer, size_t max, size_t* got) override {
    *got = 0;
    while (*got < max) {
      ssize_t n = read(fd_, buffer + *got, max - *got);
      if (n > 0) {
        *got += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Status::Fail("read", errno);
      break;  // nothing more waiting
    }
    return Status::Ok();
  }

  Status ReadByte(uint8_t* value, bool* got) override {
    *got = false;
    // The interval time-out only separates bytes of a longer read; a single
    // byte is bounded by the totals alone.
    int64_t allowance =
        int64_t{timeouts_.readTotalMultiplierMs} + int64_t{timeouts_.readTotalConstantMs};
    int64_t deadline = MonotonicNs() + allowance * kNsPerMs;
    for (;;) {
      // With VMIN and VTIME at 0 an empty queue reads as 0 bytes, not EAGAIN.
      ssize_t n = read(fd_, value, 1);
      if (n == 1) {
        *got = true;
        return Status::Ok();
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Status::Fail("read", errno);
      bool ready = false;
      if (Status waited = WaitFor(POLLIN, deadline, &ready); !waited.ok) return waited;
      if (!ready) return Status::Ok();
    }
  }

  Status PurgeOutput() override {
    if (tcflush(fd_, TCOFLUSH) != 0) return Status::Fail("tcflush", errno);
    return Status::Ok();
  }

  Status PurgeInput() override {
    if (tcflush(fd_, TCIFLUSH) != 0) return Status::Fail("tcflush", errno);
    return Status::Ok();
  }

  Status InputQueue(uint32_t* count) override {
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) != 0) return Status::Fail("FIONREAD", errno);
    *count = waiting > 0 ? static_cast<uint32_t>(waiting) : 0;
    return Status::Ok();
  }

  Status EscapeFunction(Escape code) override {
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    switch (code) {
      case Escape::SetDtr:
        return Ioctl(TIOCMBIS, &dtr, "TIOCMBIS");
      case Escape::ClrDtr:
        return Ioctl(TIOCMBIC, &dtr, "TIOCMBIC");
      case Escape::SetRts:
        return Ioctl(TIOCMBIS, &rts, "TIOCMBIS");
      case Escape::ClrRts:
        return Ioctl(TIOCMBIC, &rts, "TIOCMBIC");
      case Escape::SetBreak:
        return Ioctl(TIOCSBRK, nullptr, "TIOCSBRK");
      case Escape::ClrBreak:
        return Ioctl(TIOCCBRK, nullptr, "TIOCCBRK");
    }
    return Status::Fail("EscapeFunction", EINVAL);
  }

  Status ModemStatus(uint32_t* bits) override {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return Status::Fail("TIOCMGET", errno);
    *bits = 0;
    if (lines & TIOCM_CTS) *bits |= kModemCtsOn;
    if (lines & TIOCM_DSR) *bits |= kModemDsrOn;
    if (lines & TIOCM_RI) *bits |= kModemRingOn;
    if (lines & TIOCM_CD) *bits |= kModemRlsdOn;
    return Status::Ok();
  }

  Status ReceiveErrors(ReceiveErrorCounts* counts) override {
    *counts = ReceiveErrorCounts{};
    if (!countsErrors_) return Status::Ok();
    ErrorCounters now;
    if (int error = ReadErrorCounters(fd_, &now); error != 0) {
      return Status::Fail("TIOCGICOUNT", error);
    }
    counts->reported = true;
    // Unsigned differences stay right across a counter's wrap.
    counts->overrun = now.overrun - counted_.overrun;
    counts->framing = now.frame - counted_.frame;
    counts->parity = now.parity - counted_.parity;
    counted_ = now;
    return Status::Ok();
  }

 private:
  Status Ioctl(unsigned long request, int* argument, const char* name) {
    if (ioctl(fd_, request, argument) != 0) return Status::Fail(name, errno);
    return Status::Ok();
  }

  // Waits until the descriptor is ready for `events` or the deadline passes.
  // A hung-up line is reported instead of being polled in a tight loop until
  // the deadline.
  Status WaitFor(short events, int64_t deadline, bool* ready) {
    *ready = false;
    for (;;) {
      int64_t remaining = deadline - MonotonicNs();
      if (remaining <= 0) return Status::Ok();
      pollfd entry{fd_, events, 0};
      timespec span = ToTimespec(remaining);
      int n = ppoll(&entry, 1, &span, nullptr);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::Fail("ppoll", errno);
      if (n == 0) return Status::Ok();
      if ((entry.revents & events) != 0) {
        *ready = true;
        return Status::Ok();
      }
      if ((entry.revents & POLLNVAL) != 0) return Status::Fail("ppoll", EBADF);
      return Status::Fail("ppoll", EIO);
    }
  }

  int fd_;
  Timeouts timeouts_;
  bool countsErrors_ = false;
  ErrorCounters counted_;  // as the driver had them at the last look
};

class MonotonicClock final : public Clock {
 public:
  int64_t Frequency() override { return kNsPerSecond; }
  int64_t Now() override { return MonotonicNs(); }
  void SpinUntil(int64_t tick) override {
    while (MonotonicNs() < tick) {
    }
  }
  void Sleep(uint32_t ms) override {
    timespec remaining = ToTimespec(int64_t{ms} * kNsPerMs);
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
  }
};

void Report(Status* status, const Status& value) {
  if (status != nullptr) *status = value;
}

}  // namespace

std::unique_ptr<Port> OpenSystemDevice(const std::string& path, Status* status) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Report(status, Status::Fail("open", errno));
    return nullptr;
  }
  auto refuse = [&](const char* op, int err) -> std::unique_ptr<Port> {
    close(fd);
    Report(status, Status::Fail(op, err));
    return nullptr;
  };
  if (!isatty(fd)) return refuse("isatty", errno);
  // TIOCEXCL keeps other openers out but does not bind root; the lock also
  // stops a second copy of this program running with privileges.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse("flock", errno);
  if (ioctl(fd, TIOCEXCL) != 0) return refuse("TIOCEXCL", errno);
  // The driver raises DTR and RTS on the first open; dropping them before
  // any setting keeps MOSI and RESET from standing high meanwhile. Only
  // now, so that a port another program holds is left alone. A device
  // without modem lines refuses, which SetSettings tolerates too.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd, TIOCMBIC, &lines);
  // With HUPCL the driver drops DTR and RTS on the last close, which would
  // hold the freshly programmed target in reset; the lines stay as we left them.
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return refuse("tcgetattr", errno);
  if ((tio.c_cflag & HUPCL) != 0) {
    tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return refuse("tcsetattr", errno);
  }
  Report(status, Status::Ok());
  return std::make_unique<TtyPort>(fd);
}

Clock& SystemClock() {
  // Keeps nothing but the counter's rate, the same for every caller.
  static MonotonicClock clock;
  return clock;
}

ErrorKind KindOfError(int osError) {
  switch (osError) {
    case EBUSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return ErrorKind::InUse;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorKind::NoPermission;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return ErrorKind::NotFound;
    case ENOTTY:
    case EISDIR:
      return ErrorKind::NotSerial;
    default:
      return ErrorKind::Other;
  }
}

std::string SystemErrorText(int osError) { return std::strerror(osError); }

// Serial devices belong to the group dialout; the package's udev rule gives
// it the USB ones too.
std::string NoPermissionAdvice() {
  return Tr("Abhilfe: sudo usermod -aG dialout $USER, dann ab- und wieder anmelden; die "
            "udev-Regel 60-korvane.rules (im Korvane-Paket, sonst resources/60-korvane.rules "
            "nach /etc/udev/rules.d/ kopieren) gibt der Gruppe auch USB-Adapter");
}

}  // namespace korvane::platform
