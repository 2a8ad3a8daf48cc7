// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows port list finds the COM ports the registry's serial device map
// names, in the order of their numbers. The test writes two entries of its
// own there and removes them again; nothing is opened.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/port_list.h"

namespace korvane {
namespace {

constexpr const wchar_t* kSerialComm = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Two device entries as a driver writes them, taken out again at the end.
class SerialCommEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    const LONG created =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
    if (created == ERROR_ACCESS_DENIED) GTEST_SKIP() << "HKLM is not writable for this user";
    ASSERT_EQ(created, ERROR_SUCCESS);
    // Written out of order: the list sorts by number, not by entry.
    Write(L"\\Device\\KorvaneTest210", L"COM210");
    Write(L"\\Device\\KorvaneTest29", L"COM29");
  }
  void TearDown() override {
    if (key_ == nullptr) return;
    for (const std::wstring& name : written_) RegDeleteValueW(key_, name.c_str());
    RegCloseKey(key_);
  }

  void Write(const std::wstring& name, const std::wstring& com) {
    const LONG set =
        RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com.c_str()),
                       static_cast<DWORD>((com.size() + 1) * sizeof(wchar_t)));
    ASSERT_EQ(set, ERROR_SUCCESS);
    written_.push_back(name);
  }

  HKEY key_ = nullptr;
  std::vector<std::wstring> written_;
};

TEST_F(SerialCommEntries, areListedByNumberWithTheirNameAndLabel) {
  PortListing listing;
  ListSystemPorts(PortListRoots{}, &listing);
  EXPECT_TRUE(listing.notes.empty()) << listing.notes.front();
  std::vector<const PortInfo*> ours;
  for (const PortInfo& port : listing.ports)
    if (port.name == "COM29" || port.name == "COM210") ours.push_back(&port);
  ASSERT_EQ(ours.size(), 2u);
  // COM29 first, though "COM210" < "COM29" as text.
  EXPECT_EQ(ours[0]->name, "COM29");
  EXPECT_EQ(ours[1]->name, "COM210");
  // SetupAPI has no device for them: no friendly name, no driver.
  EXPECT_EQ(ours[0]->label, "COM29  serielle Schnittstelle");
  EXPECT_EQ(ours[0]->breakSupport, BreakSupport::Unknown);
  EXPECT_FALSE(ours[0]->bitbang);

  // Gone from the registry, gone from the list.
  ASSERT_EQ(RegDeleteValueW(key_, written_[1].c_str()), ERROR_SUCCESS);
  written_.pop_back();
  PortListing after;
  ListSystemPorts(PortListRoots{}, &after);
  std::vector<std::string> names;
  for (const PortInfo& port : after.ports) names.push_back(port.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "COM29"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "COM210"), 1);
}

}  // namespace
}  // namespace korvane
