// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R model's own rules, call by call through the seam: the byte read
// back for a sample holds the pins as they were before it, the chip's FIFOs
// take no more than 384 samples that no read has taken, a read returns only
// what the chip has clocked by its end, and transfers overlap.
#include <gtest/gtest.h>

#include <vector>

#include "ftdi/ft232r_model.h"
#include "ftdi/ftdi_packets.h"
#include "serial/serial.h"
#include "sim/sim.h"

namespace korvane {
namespace {

using ftdi::Mode;
using ftdi::UsbResult;

class Model : public ::testing::Test {
 protected:
  void SetUp() override { Start(ftdi::ModelOptions{}, 25'000); }
  void TearDown() override {
    usb_.reset();
    ftdi::UninstallModel();
    sim::Uninstall();
  }

  void Start(const ftdi::ModelOptions& options, int baud) {
    usb_.reset();
    ftdi::UninstallModel();
    sim::Install();
    ftdi::InstallModel(options);
    usb_ = ftdi::NewModelUsb();
    ASSERT_TRUE(usb_->OpenBusAddr(1, 7).Ok());
    ASSERT_TRUE(usb_->SetBitmode(0x15, Mode::SyncBitbang).Ok());
    ASSERT_TRUE(usb_->SetBaudrate(baud).Ok());
    ftdi::ResetModelCounters();
  }

  // One write in flight with reads after it until every sample is back, as
  // a backend must do it; the sizes each read returned.
  std::vector<int> Exchange(const std::vector<uint8_t>& out, std::vector<uint8_t>* in) {
    in->assign(out.size(), 0);
    std::vector<int> sizes;
    uint64_t write = 0;
    EXPECT_TRUE(usb_->SubmitWrite(out.data(), out.size(), &write).Ok());
    for (size_t got = 0; got < out.size();) {
      uint64_t read = 0;
      EXPECT_TRUE(usb_->SubmitRead(in->data() + got, out.size() - got, &read).Ok());
      const UsbResult r = usb_->Finish(read);
      EXPECT_TRUE(r.Ok()) << r.text;
      if (!r.Ok()) break;
      sizes.push_back(r.code);
      got += static_cast<size_t>(r.code);
    }
    EXPECT_EQ(usb_->Finish(write).code, static_cast<int>(out.size()));
    return sizes;
  }

  std::unique_ptr<ftdi::ModelChip> usb_;
};

TEST_F(Model, eachByteReadBackHoldsThePinsAsTheyWereBeforeItsSample) {
  // Outputs only (D0, D2, D4); MISO is stuck so that the inputs are known.
  sim::SetFault(sim::Fault::MisoStuckLow);
  const std::vector<uint8_t> out = {0x01, 0x04, 0x10, 0x15, 0x00};
  std::vector<uint8_t> in;
  Exchange(out, &in);
  // RS-232: MISO low at the target is CTS# (and RXD) high at the chip.
  const uint8_t inputs = 0x08 | 0x02;
  EXPECT_EQ(in[0] & 0x15, 0x00);  // before the first sample: the latch as opened
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(in[i] & 0x15, out[i - 1]) << "sample " << i;
    EXPECT_EQ(in[i] & inputs, inputs) << "sample " << i;
  }
  // And the inputs really are read: MISO high reads CTS# low.
  sim::SetFault(sim::Fault::MisoStuckHigh);
  Exchange({0x00}, &in);
  EXPECT_EQ(in[0] & inputs, 0);
}

TEST_F(Model, moreThan384SamplesThatNoReadTakesStallTheWrite) {
  const std::vector<uint8_t> block(384, 0x00);
  std::vector<uint8_t> in(400);
  struct Case {
    const char* what;
    size_t first, second;  // written, then written again before any read
    bool secondOk;
  };
  const Case cases[] = {
      {"exactly full", 384, 0, true},
      {"full in two writes", 200, 184, true},
      {"one over", 200, 185, false},
      {"a whole FIFO more", 384, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What was not yet clocked first, or it is clocked into the other FIFO.
    ASSERT_TRUE(usb_->PurgeOutput().Ok());
    ASSERT_TRUE(usb_->PurgeInput().Ok());
    ftdi::ResetModelCounters();
    const UsbResult first = usb_->Write(block.data(), c.first);
    ASSERT_EQ(first.code, static_cast<int>(c.first)) << first.text;
    const int64_t before = sim::NowNs();
    const UsbResult second = usb_->Write(block.data(), c.second);
    EXPECT_EQ(second.Ok(), c.secondOk) << second.text;
    EXPECT_EQ(ftdi::ModelCount().writeTimeouts, c.secondOk ? 0u : 1u);
    // libusb's time-out, not a hang and not an overrun.
    if (!c.secondOk) {
      EXPECT_GE(sim::NowNs() - before, 5'000'000'000);
    }
    // A read takes what the chip holds, and then there is room again.
    if (c.secondOk) {
      EXPECT_EQ(usb_->Read(in.data(), in.size()).code, static_cast<int>(c.first + c.second));
      EXPECT_TRUE(usb_->Write(block.data(), 384).Ok());
      EXPECT_EQ(usb_->Read(in.data(), in.size()).code, 384);
    }
  }
}

// Two cables of one model, each with a full FIFO of samples no read has
// taken: neither write stalls, each chip reads back its own pins, and the
// model counts both chips' samples.
TEST_F(Model, eachChipHasFifosPinsAndCountsOfItsOwn) {
  ftdi::ModelOptions two;
  ftdi::ModelDevice second;
  second.serial = "KV000002";
  second.address = 8;
  two.devices = {ftdi::ModelDevice{}, second};
  Start(two, 25'000);
  const std::unique_ptr<ftdi::ModelChip> other = ftdi::NewModelUsb();
  ASSERT_TRUE(other->OpenBusAddr(1, 8).Ok());
  ASSERT_TRUE(other->SetBitmode(0x15, Mode::SyncBitbang).Ok());
  ASSERT_TRUE(other->SetBaudrate(25'000).Ok());
  struct Cable {
    ftdi::ModelChip* chip;
    uint8_t pins;
  };
  const Cable cables[] = {{usb_.get(), 0x01}, {other.get(), 0x10}};
  for (const Cable& c : cables) {
    const std::vector<uint8_t> out(384, c.pins);
    const UsbResult written = c.chip->Write(out.data(), out.size());
    EXPECT_EQ(written.code, 384) << written.text;
  }
  for (const Cable& c : cables) {
    SCOPED_TRACE(static_cast<int>(c.pins));
    std::vector<uint8_t> in(400);
    ASSERT_EQ(c.chip->Read(in.data(), in.size()).code, 384);
    EXPECT_EQ(in[0] & 0x15, 0x00);
    EXPECT_EQ(in[383] & 0x15, c.pins);
    EXPECT_EQ(c.chip->Count().samples, 384u);
    EXPECT_EQ(c.chip->Count().writeTimeouts, 0u);
  }
  EXPECT_EQ(ftdi::ModelCount().samples, 768u);
}

// At 1 ms per transfer and 64 samples a millisecond (64 × 1000), a write's
// bytes reach the chip when it ends; a read submitted with it comes back
// empty, each one after it with one millisecond's samples, never more than
// it asked for. A backend that takes a read for all it asked for loses the
// rest.
TEST_F(Model, aReadReturnsOnlyWhatTheChipHasClockedByItsEnd) {
  Start(ftdi::ModelOptions{}, 1000);
  struct Case {
    size_t samples;
    std::vector<int> reads;  // what each read returned, in order
  };
  const Case cases[] = {
      {10, {0, 10}},
      {64, {0, 64}},
      {200, {0, 64, 64, 64, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    std::vector<uint8_t> in;
    const int64_t before = sim::NowNs();
    EXPECT_EQ(Exchange(std::vector<uint8_t>(c.samples, 0x04), &in), c.reads);
    EXPECT_EQ(sim::NowNs() - before, static_cast<int64_t>(c.reads.size()) * 1'000'000);
  }
  // A read asked for fewer than are there returns no more than it asked.
  const std::vector<uint8_t> out(100, 0x04);
  std::vector<uint8_t> in(100);
  ASSERT_EQ(usb_->Write(out.data(), out.size()).code, 100);
  EXPECT_EQ(usb_->Read(in.data(), 20).code, 20);
}

// Writes and reads in flight together take their millisecond side by side:
// a long burst costs its samples' time and one transfer before them, not a
// transfer for every piece of it.
TEST_F(Model, transfersInFlightTogetherOverlap) {
  Start(ftdi::ModelOptions{}, 6250);  // 400 kHz: 2.5 us a sample
  const std::vector<uint8_t> out(4000, 0x04);
  std::vector<uint8_t> in(out.size());
  const int64_t before = sim::NowNs();
  std::vector<uint64_t> writes(4);
  for (size_t i = 0; i < writes.size(); ++i)
    ASSERT_TRUE(usb_->SubmitWrite(out.data() + i * 1000, 1000, &writes[i]).Ok());
  size_t got = 0;
  while (got < out.size()) {
    uint64_t read = 0;
    ASSERT_TRUE(usb_->SubmitRead(in.data() + got, out.size() - got, &read).Ok());
    const UsbResult r = usb_->Finish(read);
    ASSERT_TRUE(r.Ok());
    got += static_cast<size_t>(r.code);
  }
  for (uint64_t write : writes) EXPECT_EQ(usb_->Finish(write).code, 1000);
  const int64_t ns = sim::NowNs() - before;
  EXPECT_GE(ns, 4000 * 2500);
  EXPECT_LE(ns, 4000 * 2500 + 2'000'000);
  EXPECT_EQ(ftdi::ModelCount().mostInFlight, 5u);
  EXPECT_EQ(ftdi::ModelCount().writes, 4u);
  EXPECT_LE(ftdi::ModelCount().reads, 12u);
}

TEST_F(Model, theSampleClockIsTheFactorTimesTheArgument) {
  for (int factor : {4, 16, 64}) {
    SCOPED_TRACE(factor);
    ftdi::ModelOptions options;
    options.clockFactor = factor;
    options.transferNs = 0;
    Start(options, 1000);
    std::vector<uint8_t> in;
    // Every burst after the first waits out the last sample's period first.
    Exchange({0x00}, &in);
    int64_t ns[2];
    for (int i = 0; i < 2; ++i) {
      const int64_t before = sim::NowNs();
      Exchange(std::vector<uint8_t>(100 * (i + 1), 0x00), &in);
      ns[i] = sim::NowNs() - before;
    }
    EXPECT_EQ(ns[1] - ns[0], 100 * 1'000'000'000LL / (factor * 1000));
  }
}

// The chip sends two modem-status bytes at the start of every 64-byte
// packet; only a short last packet may carry fewer data bytes, and a packet
// of the two alone carries none.
TEST(ModemStatusBytes, areLeftOutOfEveryPacket) {
  struct Case {
    const char* what;
    std::vector<size_t> packets;  // data bytes in each packet received
    size_t room;                  // what the caller's buffer holds
    size_t copied;
  };
  const Case cases[] = {
      {"one full packet", {62}, 62, 62},
      {"three full and a short one", {62, 62, 62, 5}, 200, 191},
      {"status alone", {0}, 62, 0},
      {"more than the buffer holds", {62, 62}, 70, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> raw;
    std::vector<uint8_t> expected;
    uint8_t next = 0;
    for (size_t data : c.packets) {
      raw.push_back(0x31);  // modem status: CTS, DSR and the rest
      raw.push_back(0x60);  // line status: the transmitter is empty
      for (size_t i = 0; i < data; ++i) {
        raw.push_back(next);
        expected.push_back(next++);
      }
    }
    expected.resize(c.copied);
    std::vector<uint8_t> out(c.room, 0xEE);
    EXPECT_EQ(ftdi::StripModemStatus(raw.data(), raw.size(), 64, out.data(), out.size()),
              c.copied);
    out.resize(c.copied);
    EXPECT_EQ(out, expected);
  }
  // Reads ask for whole packets, enough for the data.
  EXPECT_EQ(ftdi::RawReadSize(1, 64), 64u);
  EXPECT_EQ(ftdi::RawReadSize(62, 64), 64u);
  EXPECT_EQ(ftdi::RawReadSize(63, 64), 128u);
  EXPECT_EQ(ftdi::RawReadSize(16384, 64), 265u * 64);
}

}  // namespace
}  // namespace korvane
