// Small Win32 helpers of the Windows HID library: the system's list of
// device names, and an overlapped write that gives up after a time-out. The
// system's text as UTF-8 is hid/windows_text.h's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hid/windows_text.h"

namespace hid::win32 {

// The system's list of device names (QueryDosDeviceW), each ended by a NUL:
// among them one per device interface there is now, its path without the
// leading "\\?\" ("hid#vid_10c4&pid_82cd#...#{4d1e55b2-...}"). One call,
// and no device opened; nullopt when the list cannot be read.
std::optional<std::wstring> DeviceNameList();

// Whole UTF-16 texts equal when the letters A-Z and a-z are folded, and only those.
bool SameTextIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);

enum class WriteOutcome {
  Written,   // the whole buffer went out
  Short,     // the transfer ended with fewer bytes
  Failed,    // the system refused or failed the transfer
  TimedOut,  // not done within the time-out: cancelled
};

// Writes size bytes to a handle opened with FILE_FLAG_OVERLAPPED and waits at
// most timeoutMs for the transfer (0 waits without limit). A transfer still
// running at the time-out is cancelled, and the call returns only once the
// system has let go of data. GetLastError() tells why on failure.
WriteOutcome WriteWithTimeout(HANDLE handle, const void* data, DWORD size, DWORD timeoutMs);

}  // namespace hid::win32
