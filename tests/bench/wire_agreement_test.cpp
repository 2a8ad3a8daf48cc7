// SPDX-License-Identifier: GPL-3.0-or-later
// The bench's figures against a run of the job as the CLI runs it, on port
// models of our own here: a serial port whose every line call takes the
// same time and makes its change as it begins or as it returns, and the
// FT232R model. The bench is run as a program and read off its table; the
// job here goes through the same open and the same flash writer. Where the
// two drift apart by more than a tenth, the bench no longer predicts the
// wire. And on calls whose change lands now at one end and now at the
// other, the chip's times still hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "ftdi/ft232r_model.h"
#include "image/hex.h"
#include "isp/chip_part.h"
#include "isp/flash_writer.h"
#include "isp/spi.h"
#include "isp/target_port.h"
#include "serial/serial.h"
#include "sim/sim.h"
#include "tests/support/adapter_door_port.h"
#include "tests/support/bench_table.h"

namespace korvane {
namespace {

using platform::Status;

constexpr const char* kImage = KORVANE_FIXTURES "/code_8k.hex";
// The chip at its factory 1 MHz wants more than two cycles per SCK level.
constexpr int64_t kLeastSckLevelNs = 2'500;

// Where in a line call its change (or its reading of CTS) lands.
enum class Lands { AtEnd, AtStart, EitherEnd };

// A serial port below the seam in its plainest form: each line call costs
// the same on the simulated chip's clock, and its change lands as the call
// begins, as it returns, or (a driver interrupted now before and now after
// it touches the line) at either end, by turns that follow no pattern. It
// reaches the adapter through the simulator's door, not through the
// simulator's own port.
class LineCallPort final : public testing::AdapterDoorPort {
 public:
  LineCallPort(int64_t callNs, Lands lands) : callNs_(callNs), lands_(lands) {}

 protected:
  void Call(const std::function<void()>& effect) override {
    const bool atStart = lands_ == Lands::AtStart || (lands_ == Lands::EitherEnd && NextBit());
    if (!atStart) sim::SpendWire(callNs_);
    effect();
    if (atStart) sim::SpendWire(callNs_);
  }

 private:
  bool NextBit() {
    bits_ ^= bits_ << 13;
    bits_ ^= bits_ >> 17;
    bits_ ^= bits_ << 5;
    return (bits_ & 1) != 0;
  }

  int64_t callNs_;
  Lands lands_;
  uint32_t bits_ = 2463534242u;
};

struct Job {
  bool written = false;
  double totalMs = 0;
  int64_t shortestSckNs = 0;
  uint64_t violations = 0;
  std::string firstViolation;
};

// The image written and verified with --fast's waits on the fast link, the
// port opened as the CLI opens it; the chip behind it free of wire costs of
// its own, so that only the port model (which `install` registers as
// `device`, on the simulator's clock) spends time.
Job RunJob(const FlashImage& image, const std::string& device,
           const std::function<void()>& install) {
  Job job;
  // As in a process just started: the time base not yet running when the
  // port opens.
  SerialResetForTest();
  sim::Options options;
  options.profile = sim::IdealProfile();
  options.recordEvents = false;
  sim::Install(options);
  install();
  if (OpenTargetPort(device, "9600,N,8,1") != 1) return job;
  SpiUseLink(SpiLink::Fast);
  sim::ResetCounters();
  const int64_t start = sim::NowNs();
  const FlashResult result = FlashWrite(image, IspReport{}, kFastTiming);
  job.totalMs = static_cast<double>(sim::NowNs() - start) / 1e6;
  const sim::Counters& count = sim::Count();
  job.shortestSckNs = std::min(count.shortestSckLowNs, count.shortestSckHighNs);
  job.violations = count.violations;
  if (!sim::Violations().empty()) job.firstViolation = sim::Violations().front();
  job.written = result.outcome == FlashOutcome::Written;
  for (int a = 0; a < result.pages * result.pageBytes && job.written; ++a)
    job.written = sim::Chip().flash[a] == image[a];
  PortClose();
  ftdi::UninstallModel();
  PortUnregisterBackend(device);
  sim::Uninstall();
  return job;
}

// Installs the line-call port as backend "wire".
std::function<void()> WirePort(int64_t callNs, Lands lands) {
  return [callNs, lands] {
    PortRegisterBackend(
        "wire",
        [callNs, lands](Status* status) -> std::unique_ptr<platform::Port> {
          *status = Status::Ok();
          return std::make_unique<LineCallPort>(callNs, lands);
        },
        sim::VirtualClockOrNull().get());
  };
}

// Columns of the bench's table of wires.
constexpr int kUartAtEnd = 0, kUartAtStart = 1, kFtdiFast = 3;

// The job as the CLI runs it, on a port model of the test's.
class PortModelJob : public ::testing::Test {
 protected:
  void SetUp() override {
    SerialResetForTest();
    const HexLoad load = HexLoadFile(kImage);
    ASSERT_TRUE(load.ok);
    image_ = *load.image;
  }
  void TearDown() override { SerialResetForTest(); }

  FlashImage image_;
};

// The same, beside the bench's figures for it.
class WireAgreement : public PortModelJob {
 protected:
  static void SetUpTestSuite() {
    output_ = new std::string(bench_table::Run(std::string(KORVANE_BENCH) + " " + kImage));
  }
  static void TearDownTestSuite() {
    delete output_;
    output_ = nullptr;
  }

  // The bench's modelled total for the job in column `column` of its
  // table of wires.
  static double BenchMs(int column) {
    const auto rows = bench_table::Parse(*output_);
    const bench_table::Row* row =
        bench_table::Find(rows, "line schedules on each wire", "total ms (modelled)");
    if (row == nullptr || static_cast<size_t>(column) >= row->cells.size()) {
      ADD_FAILURE() << "no column " << column << " of modelled totals in:\n" << *output_;
      return 0;
    }
    return std::stod(row->cells[static_cast<size_t>(column)]);
  }

  static std::string* output_;
};
std::string* WireAgreement::output_ = nullptr;


// Every SCK level as long as its hold, or as the one call in it where that
// takes longer: never the hold and a call on top. At 2 us a call, the bench
// has the same job in its table.
TEST_F(WireAgreement, aSerialPortWhoseCallsAllTakeTheSameTimeRunsTheJobAsTheBenchSays) {
  struct Case {
    const char* what;
    int64_t callNs;
    Lands lands;
    int column;  // of the bench's table; -1: not in it
  };
  const Case cases[] = {
      {"2 us, change as the call returns", 2'000, Lands::AtEnd, kUartAtEnd},
      {"2 us, change as the call begins", 2'000, Lands::AtStart, kUartAtStart},
      {"1 us, change as the call begins", 1'000, Lands::AtStart, -1},
      {"5 us, change as the call begins", 5'000, Lands::AtStart, -1},
      {"5 us, change as the call returns", 5'000, Lands::AtEnd, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Job job = RunJob(image_, "wire", WirePort(c.callNs, c.lands));
    ASSERT_TRUE(job.written);
    EXPECT_EQ(job.violations, 0u);
    EXPECT_EQ(job.shortestSckNs, std::max(kLeastSckLevelNs, c.callNs));
    if (c.column < 0) continue;
    const double bench = BenchMs(c.column);
    std::printf("%s: %.1f ms, the bench says %.1f ms\n", c.what, job.totalMs, bench);
    EXPECT_NEAR(job.totalMs, bench, bench / 10);
  }
}

// Where the change lands at one end of a call and then at the other, the
// overlap of a hold with the next call can take that call's length off a
// level or off MOSI's set-up. Calls much shorter than the chip's margins
// (a pseudo-terminal's, a fast driver's) must leave the chip's times kept.
TEST_F(PortModelJob, shortCallsWhoseChangeLandsAtEitherEndKeepTheChipsTimes) {
  for (const int64_t callNs : {200, 400}) {
    SCOPED_TRACE(callNs);
    const Job job = RunJob(image_, "wire", WirePort(callNs, Lands::EitherEnd));
    EXPECT_TRUE(job.written) << job.firstViolation;
    EXPECT_EQ(job.violations, 0u) << job.firstViolation;
    EXPECT_GE(job.shortestSckNs, kLeastSckLevelNs - callNs);
  }
}

TEST_F(WireAgreement, theFt232rCableRunsTheJobAsTheBenchSays) {
  const Job job = RunJob(image_, "ftdi", [] { ftdi::InstallModel(ftdi::ModelOptions{}); });
  ASSERT_TRUE(job.written);
  EXPECT_EQ(job.violations, 0u);
  EXPECT_GE(job.shortestSckNs, kLeastSckLevelNs);
  const double bench = BenchMs(kFtdiFast);
  std::printf("FT232R: %.1f ms, the bench says %.1f ms\n", job.totalMs, bench);
  EXPECT_NEAR(job.totalMs, bench, bench / 10) << "the bench says " << bench << " ms";
}

}  // namespace
}  // namespace korvane
