// SPDX-License-Identifier: GPL-3.0-or-later
// The COM ports of a Windows system: the registry's list of serial devices
// (every COM port a driver has made, whoever made it), with what SetupAPI
// knows of each: its friendly name, the driver's service and the USB ids.
// Nothing is opened.
#include <windows.h>
// setupapi.h needs windows.h first.
#include <setupapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "i18n/language.h"
#include "serial/port_list.h"
#include "serial/serial.h"

namespace korvane {
namespace {

constexpr const wchar_t* kSerialComm = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// The setup class "Ports (COM & LPT)", {4D36E978-E325-11CE-BFC1-08002BE10318}.
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(std::max(size, 0)), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
  return result;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A string the registry holds, up to its first NUL (it need not have one).
std::wstring StringOf(const BYTE* data, DWORD bytes) {
  std::wstring text(reinterpret_cast<const wchar_t*>(data), bytes / sizeof(wchar_t));
  return text.substr(0, text.find(L'\0'));
}

// What SetupAPI knows of one COM port.
struct DeviceFacts {
  std::string friendlyName;  // "USB Serial Port (COM7)"
  std::string service;       // "FTSER2K", "Serial", "usbser"
  std::string hardwareId;    // the first one: "FTDIBUS\COMPORT&VID_0403&PID_6001"
};

std::string Property(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property) {
  BYTE buffer[1024] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, &type, buffer,
                                         sizeof buffer - sizeof(wchar_t), nullptr))
    return "";
  if (type != REG_SZ && type != REG_MULTI_SZ) return "";
  return Utf8(StringOf(buffer, sizeof buffer));
}

// COM name in capitals -> the facts of the device that has it.
std::map<std::string, DeviceFacts> SetupFacts() {
  std::map<std::string, DeviceFacts> facts;
  HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return facts;
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    BYTE data[128] = {};
    DWORD type = 0, size = sizeof data - sizeof(wchar_t);
    const LONG read = RegQueryValueExW(key, L"PortName", nullptr, &type, data, &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) continue;
    const std::string com = Upper(Utf8(StringOf(data, size)));
    facts[com] = {Property(set, &device, SPDRP_FRIENDLYNAME), Property(set, &device, SPDRP_SERVICE),
                  Property(set, &device, SPDRP_HARDWAREID)};
  }
  SetupDiDestroyDeviceInfoList(set);
  return facts;
}

// The four hex digits after `tag` ("VID_", "PID_") in a hardware id; 0 when
// there are none.
uint16_t IdAfter(const std::string& hardwareId, const char* tag) {
  const size_t at = Upper(hardwareId).find(tag);
  if (at == std::string::npos) return 0;
  const std::string digits = hardwareId.substr(at + 4, 4);
  char* end = nullptr;
  const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
  return digits.size() == 4 && end == digits.c_str() + 4 ? static_cast<uint16_t>(value) : 0;
}

// "USB Serial Port (COM7)" without its " (COM7)", which the list says anyway.
std::string WithoutComName(std::string friendly, const std::string& com) {
  const std::string tail = " (" + com + ")";
  if (friendly.size() >= tail.size() &&
      Upper(friendly.substr(friendly.size() - tail.size())) == Upper(tail))
    friendly.resize(friendly.size() - tail.size());
  return friendly;
}

}  // namespace

void ListSystemPorts(const PortListRoots&, PortListing* listing) {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_READ, &key);
  // The key is made with the first COM port; without one it is not there.
  if (opened == ERROR_FILE_NOT_FOUND) return;
  if (opened != ERROR_SUCCESS) {
    listing->notes.push_back(Format(Tr("%1 nicht lesbar: %2"),
                                    "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM", OsErrorText(opened)));
    return;
  }
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    wchar_t valueName[256];
    DWORD nameLength = 256, type = 0;
    BYTE data[256] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    const LONG read = RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, data, &size);
    if (read == ERROR_NO_MORE_ITEMS) break;
    // A value too long for a COM name is none.
    if (read == ERROR_MORE_DATA) continue;
    if (read != ERROR_SUCCESS) {
      listing->notes.push_back(Format(Tr("%1 nicht lesbar: %2"),
                                      "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM", OsErrorText(read)));
      break;
    }
    if (type != REG_SZ) continue;
    const std::string name = Utf8(StringOf(data, size));
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  RegCloseKey(key);

  // By number (COM9 before COM10); a name that is no COM name after them.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int na = PortComNumber(a), nb = PortComNumber(b);
    return std::make_tuple(na == 0, na, a) < std::make_tuple(nb == 0, nb, b);
  });
  const std::map<std::string, DeviceFacts> facts = SetupFacts();
  for (const std::string& name : names) {
    PortInfo port;
    port.name = name;
    std::string friendly;
    if (const auto found = facts.find(Upper(name)); found != facts.end()) {
      friendly = WithoutComName(found->second.friendlyName, name);
      port.driver = found->second.service;
      port.usbVendor = IdAfter(found->second.hardwareId, "VID_");
      port.usbProduct = IdAfter(found->second.hardwareId, "PID_");
    }
    port.breakSupport = BreakSupportOfDriver(port.driver);
    if (!friendly.empty()) {
      port.description = friendly;
    } else if (!port.driver.empty()) {
      port.description = Tr("serielle Schnittstelle") + " (" + port.driver + ")";
    } else {
      port.description = Tr("serielle Schnittstelle");
    }
    port.label = port.name + "  " + port.description;
    listing->ports.push_back(std::move(port));
  }
}

std::string PortListEmptyText() {
  return Tr(
      "Kein Port gefunden. Ist das Kabel angesteckt? Der Geräte-Manager zeigt unter\n"
      "„Anschlüsse (COM & LPT)“ jeden COM-Port mit seinem Namen; ein Kabel mit einem\n"
      "gelben Warnzeichen unter „Andere Geräte“ hat noch keinen Treiber.");
}

}  // namespace korvane
