// SPDX-License-Identifier: GPL-3.0-or-later
// The FT232R model's own rules, call by call through the seam: the byte read
// back for a sample holds the pins as they were before it, and the chip's
// FIFOs take no more than 384 samples that have not been read.
#include <gtest/gtest.h>

#include <vector>

#include "ftdi/ft232r_model.h"
#include "serial/serial.h"
#include "sim/sim.h"

namespace korvane {
namespace {

using ftdi::Mode;

class Model : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Install();
    ftdi::InstallModel();
    usb_ = ftdi::NewModelUsb();
    ASSERT_TRUE(usb_->OpenBusAddr(1, 7).Ok());
    ASSERT_TRUE(usb_->SetBitmode(0x15, Mode::SyncBitbang).Ok());
    ASSERT_TRUE(usb_->SetBaudrate(25'000).Ok());
  }
  void TearDown() override {
    usb_.reset();
    ftdi::UninstallModel();
    sim::Uninstall();
    SerialResetForTest();
  }
  std::unique_ptr<ftdi::Usb> usb_;
};

TEST_F(Model, eachByteReadBackHoldsThePinsAsTheyWereBeforeItsSample) {
  // Outputs only (D0, D2, D4); MISO is stuck so that the inputs are known.
  sim::SetFault(sim::Fault::MisoStuckLow);
  const std::vector<uint8_t> out = {0x01, 0x04, 0x10, 0x15, 0x00};
  std::vector<uint8_t> in(out.size());
  ASSERT_EQ(usb_->WriteRead(out.data(), in.data(), out.size()).code, static_cast<int>(out.size()));
  // RS-232: MISO low at the target is CTS# (and RXD) high at the chip.
  const uint8_t inputs = 0x08 | 0x02;
  EXPECT_EQ(in[0] & 0x15, 0x00);  // before the first sample: the latch as opened
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(in[i] & 0x15, out[i - 1]) << "sample " << i;
    EXPECT_EQ(in[i] & inputs, inputs) << "sample " << i;
  }
  // And the inputs really are read: MISO high reads CTS# low.
  sim::SetFault(sim::Fault::MisoStuckHigh);
  uint8_t one = 0x00, back = 0xFF;
  ASSERT_TRUE(usb_->WriteRead(&one, &back, 1).Ok());
  EXPECT_EQ(back & inputs, 0);
}

TEST_F(Model, moreThan384UnreadSamplesStallTheWrite) {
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
    ASSERT_TRUE(usb_->PurgeInput().Ok());
    ASSERT_EQ(usb_->Write(block.data(), c.first).code, static_cast<int>(c.first));
    const ftdi::UsbResult second = usb_->Write(block.data(), c.second);
    EXPECT_EQ(second.Ok(), c.secondOk) << second.text;
    // A write and read together count what is still unread as well.
    if (c.secondOk) {
      EXPECT_FALSE(usb_->WriteRead(block.data(), in.data(), 1).Ok());
      EXPECT_EQ(usb_->Read(in.data(), in.size()).code, static_cast<int>(c.first + c.second));
      EXPECT_TRUE(usb_->WriteRead(block.data(), in.data(), 384).Ok());
    }
  }
  EXPECT_FALSE(usb_->WriteRead(block.data(), in.data(), 385).Ok());
}

TEST_F(Model, theSampleClockIsTheFactorTimesTheArgument) {
  for (int factor : {4, 16, 64}) {
    SCOPED_TRACE(factor);
    ftdi::ModelOptions options;
    options.clockFactor = factor;
    options.transferNs = 0;
    ftdi::InstallModel(options);
    auto usb = ftdi::NewModelUsb();
    ASSERT_TRUE(usb->OpenBusAddr(1, 7).Ok());
    ASSERT_TRUE(usb->SetBitmode(0x15, Mode::SyncBitbang).Ok());
    ASSERT_TRUE(usb->SetBaudrate(1000).Ok());
    const std::vector<uint8_t> block(100, 0x00);
    std::vector<uint8_t> in(block.size());
    const int64_t before = sim::NowNs();
    ASSERT_TRUE(usb->WriteRead(block.data(), in.data(), block.size()).Ok());
    EXPECT_EQ(sim::NowNs() - before, 100 * 1'000'000'000LL / (factor * 1000));
  }
}

}  // namespace
}  // namespace korvane
