// SPDX-License-Identifier: GPL-3.0-or-later
// An ftd2xx.dll that has the calls for listing cables and none of the rest,
// as a damaged or foreign copy of the library might: the seam must name the
// first call it lacks instead of failing somewhere later.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" __declspec(dllexport) ULONG WINAPI FT_CreateDeviceInfoList(DWORD* count) {
  *count = 0;
  return 0;
}

extern "C" __declspec(dllexport) ULONG WINAPI
    FT_GetDeviceInfoDetail(DWORD, DWORD*, DWORD*, DWORD*, DWORD*, void*, void*, void**) {
  return 2;  // FT_DEVICE_NOT_FOUND: there is none
}
