// SPDX-License-Identifier: GPL-3.0-or-later
// The seam on Windows: a serial device is a kernel32 communications handle
// set up through a DCB, time is the performance counter. The driver bounds
// each read and write by the COMMTIMEOUTS, so no call here waits on its own.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "i18n/language.h"
#include "serial/platform.h"

namespace korvane::platform {
namespace {

// The escape codes in platform.h are the kernel32 ones, so a code goes to
// EscapeCommFunction unchanged; these keep the two from drifting apart.
static_assert(static_cast<DWORD>(Escape::SetRts) == SETRTS);
static_assert(static_cast<DWORD>(Escape::ClrRts) == CLRRTS);
static_assert(static_cast<DWORD>(Escape::SetDtr) == SETDTR);
static_assert(static_cast<DWORD>(Escape::ClrDtr) == CLRDTR);
static_assert(static_cast<DWORD>(Escape::SetBreak) == SETBREAK);
static_assert(static_cast<DWORD>(Escape::ClrBreak) == CLRBREAK);
// Likewise the receive-error bits that CountCommErrors decodes.
static_assert(kCommRxOver == CE_RXOVER);
static_assert(kCommOverrun == CE_OVERRUN);
static_assert(kCommRxParity == CE_RXPARITY);
static_assert(kCommFrame == CE_FRAME);

Status Failed(const char* call) { return Status::Fail(call, static_cast<int>(GetLastError())); }

BYTE ParityCode(Parity parity) {
  switch (parity) {
    case Parity::Odd:
      return ODDPARITY;
    case Parity::Even:
      return EVENPARITY;
    case Parity::Mark:
      return MARKPARITY;
    case Parity::Space:
      return SPACEPARITY;
    case Parity::None:
      break;
  }
  return NOPARITY;
}

Parity ParityOf(BYTE code) {
  switch (code) {
    case ODDPARITY:
      return Parity::Odd;
    case EVENPARITY:
      return Parity::Even;
    case MARKPARITY:
      return Parity::Mark;
    case SPACEPARITY:
      return Parity::Space;
    default:
      return Parity::None;
  }
}

BYTE StopBitsCode(StopBits stopBits) {
  switch (stopBits) {
    case StopBits::OnePointFive:
      return ONE5STOPBITS;
    case StopBits::Two:
      return TWOSTOPBITS;
    case StopBits::One:
      break;
  }
  return ONESTOPBIT;
}

StopBits StopBitsOf(BYTE code) {
  switch (code) {
    case ONE5STOPBITS:
      return StopBits::OnePointFive;
    case TWOSTOPBITS:
      return StopBits::Two;
    default:
      return StopBits::One;
  }
}

// Raw bytes both ways, no flow control of any kind, and DTR and RTS left to
// EscapeCommFunction: with the lines under driver control the adapter's
// MOSI and RESET would move on their own. Disabled control also drops both
// lines when the state is applied.
void MakeRaw(DCB* dcb) {
  dcb->fBinary = TRUE;
  dcb->fParity = FALSE;
  dcb->fOutxCtsFlow = FALSE;
  dcb->fOutxDsrFlow = FALSE;
  dcb->fDtrControl = DTR_CONTROL_DISABLE;
  dcb->fDsrSensitivity = FALSE;
  dcb->fOutX = FALSE;
  dcb->fInX = FALSE;
  dcb->fErrorChar = FALSE;
  dcb->fNull = FALSE;
  dcb->fRtsControl = RTS_CONTROL_DISABLE;
  // With abort-on-error set, a single framing error would fail every later
  // read and write until someone calls ClearCommError.
  dcb->fAbortOnError = FALSE;
}

class CommPort final : public Port {
 public:
  explicit CommPort(HANDLE handle) : handle_(handle) { pendingErrors_.reported = true; }
  ~CommPort() override { CloseHandle(handle_); }
  CommPort(const CommPort&) = delete;
  CommPort& operator=(const CommPort&) = delete;

  Status GetSettings(LineSettings* settings) override {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return Failed("GetCommState");
    settings->baud = dcb.BaudRate;
    settings->parity = ParityOf(dcb.Parity);
    settings->dataBits = dcb.ByteSize;
    settings->stopBits = StopBitsOf(dcb.StopBits);
    return Status::Ok();
  }

  Status SetSettings(const LineSettings& settings) override {
    // Starting from the device's own state leaves the fields this layer has
    // no say in (XON limits, event and error characters) as the driver has
    // them.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return Failed("GetCommState");
    dcb.BaudRate = settings.baud;
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = ParityCode(settings.parity);
    dcb.StopBits = StopBitsCode(settings.stopBits);
    MakeRaw(&dcb);
    // A state the driver cannot take (1.5 stop bits with eight data bits, a
    // rate the UART lacks) fails as a whole, so unlike tcsetattr there is no
    // partial success to read back and check.
    if (!SetCommState(handle_, &dcb)) return Failed("SetCommState");
    // A break left on by an earlier program would hold SCK high.
    if (!EscapeCommFunction(handle_, CLRBREAK)) return Failed("EscapeCommFunction");
    return Status::Ok();
  }

  Status SetTimeouts(const Timeouts& timeouts) override {
    COMMTIMEOUTS values{};
    values.ReadIntervalTimeout = timeouts.readIntervalMs;
    values.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplierMs;
    values.ReadTotalTimeoutConstant = timeouts.readTotalConstantMs;
    values.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplierMs;
    values.WriteTotalTimeoutConstant = timeouts.writeTotalConstantMs;
    if (!SetCommTimeouts(handle_, &values)) return Failed("SetCommTimeouts");
    return Status::Ok();
  }

  Status WriteByte(uint8_t value, bool* written) override {
    *written = false;
    DWORD done = 0;
    if (!WriteFile(handle_, &value, 1, &done, nullptr)) return Failed("WriteFile");
    // A write time-out is a success with nothing transferred.
    *written = done == 1;
    return Status::Ok();
  }

  Status ReadByte(uint8_t* value, bool* got) override {
    *got = false;
    DWORD done = 0;
    if (!ReadFile(handle_, value, 1, &done, nullptr)) return Failed("ReadFile");
    *got = done == 1;
    return Status::Ok();
  }

  Status ReadWaiting(uint8_t* buffer, size_t max, size_t* got) override {
    *got = 0;
    uint32_t waiting = 0;
    if (Status s = InputQueue(&waiting); !s.ok) return s;
    // Asking for no more than is queued keeps the read from waiting out the
    // time-outs for bytes that are not there.
    DWORD want = waiting;
    if (max < want) want = static_cast<DWORD>(max);
    if (want == 0) return Status::Ok();
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, want, &done, nullptr)) return Failed("ReadFile");
    *got = done;
    return Status::Ok();
  }

  Status PurgeOutput() override {
    if (!PurgeComm(handle_, PURGE_TXCLEAR)) return Failed("PurgeComm");
    return Status::Ok();
  }

  Status PurgeInput() override {
    if (!PurgeComm(handle_, PURGE_RXCLEAR)) return Failed("PurgeComm");
    return Status::Ok();
  }

  Status InputQueue(uint32_t* count) override {
    COMSTAT state{};
    if (Status s = ClearErrors(&state); !s.ok) return s;
    *count = state.cbInQue;
    return Status::Ok();
  }

  Status ReceiveErrors(ReceiveErrorCounts* counts) override {
    COMSTAT state{};
    if (Status s = ClearErrors(&state); !s.ok) return s;
    *counts = pendingErrors_;
    pendingErrors_ = ReceiveErrorCounts{};
    pendingErrors_.reported = true;
    return Status::Ok();
  }

  Status EscapeFunction(Escape code) override {
    if (!EscapeCommFunction(handle_, static_cast<DWORD>(code))) {
      return Failed("EscapeCommFunction");
    }
    return Status::Ok();
  }

  Status ModemStatus(uint32_t* bits) override {
    DWORD lines = 0;
    if (!GetCommModemStatus(handle_, &lines)) return Failed("GetCommModemStatus");
    *bits = 0;
    if (lines & MS_CTS_ON) *bits |= kModemCtsOn;
    if (lines & MS_DSR_ON) *bits |= kModemDsrOn;
    if (lines & MS_RING_ON) *bits |= kModemRingOn;
    if (lines & MS_RLSD_ON) *bits |= kModemRlsdOn;
    return Status::Ok();
  }

 private:
  // ClearCommError hands out the error flags once and resets them, so every
  // call keeps what it was told until ReceiveErrors passes it on.
  Status ClearErrors(COMSTAT* state) {
    DWORD errors = 0;
    if (!ClearCommError(handle_, &errors, state)) return Failed("ClearCommError");
    pendingErrors_.Add(CountCommErrors(errors));
    return Status::Ok();
  }

  HANDLE handle_;
  ReceiveErrorCounts pendingErrors_;
};

class PerformanceClock final : public Clock {
 public:
  // The frequency is fixed at boot, so asking once is enough.
  PerformanceClock() {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    frequency_ = value.QuadPart;
  }
  int64_t Frequency() override { return frequency_; }
  int64_t Now() override {
    LARGE_INTEGER value{};
    QueryPerformanceCounter(&value);
    return value.QuadPart;
  }
  void SpinUntil(int64_t tick) override {
    while (Now() < tick) {
    }
  }
  void Sleep(uint32_t ms) override { ::Sleep(ms); }

 private:
  int64_t frequency_ = 0;
};

void Report(Status* status, const Status& value) {
  if (status != nullptr) *status = value;
}

}  // namespace

std::unique_ptr<Port> OpenSystemDevice(const std::string& path, Status* status) {
  // No sharing: a second program on the same port would garble the bit
  // stream on its control lines.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Report(status, Failed("CreateFileA"));
    return nullptr;
  }
  // CreateFileA opens plain files and other devices just as well; only a
  // communications device has a DCB. The POSIX side asks isatty for the same.
  auto refuse = [&](const char* call) -> std::unique_ptr<Port> {
    Status refused = Failed(call);
    CloseHandle(handle);
    Report(status, refused);
    return nullptr;
  };
  DCB probe{};
  probe.DCBlength = sizeof probe;
  if (!GetCommState(handle, &probe)) return refuse("GetCommState");
  // The driver may have raised DTR and RTS on open; the first state applied
  // takes both back under program control and low, so that MOSI and RESET
  // are defined before anything else is set.
  MakeRaw(&probe);
  if (!SetCommState(handle, &probe)) return refuse("SetCommState");
  Report(status, Status::Ok());
  return std::make_unique<CommPort>(handle);
}

Clock& SystemClock() {
  // Keeps nothing but the counter's rate, the same for every caller.
  static PerformanceClock clock;
  return clock;
}

ErrorKind KindOfError(int osError) {
  switch (static_cast<DWORD>(osError)) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return ErrorKind::InUse;
    // A COM port another program holds answers "access denied".
    case ERROR_ACCESS_DENIED:
      return ErrorKind::InUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DEV_NOT_EXIST:
      return ErrorKind::NotFound;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_HANDLE:
      return ErrorKind::NotSerial;
    default:
      return ErrorKind::Other;
  }
}

std::string SystemErrorText(int osError) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(osError), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length > 0 && text != nullptr ? std::string(text, length)
                                                     : Format(Tr("Fehler %1"), osError);
  if (text != nullptr) LocalFree(text);
  // The system ends its texts with a line break and often a full stop.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.'))
    result.pop_back();
  return result;
}

// Access to a COM port is nobody's to grant: a refusal there means another
// program holds it, which the reason says already.
std::string NoPermissionAdvice() { return ""; }

}  // namespace korvane::platform
