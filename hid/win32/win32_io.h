// Small Win32 helpers of the Windows HID library: the system's UTF-16 text
// as our UTF-8, and an overlapped write that gives up after a time-out.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace hid::win32 {

// UTF-8 of a UTF-16 text; unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// The system's text for an error code, in UTF-8, without the trailing line
// break ("Access is denied."); "error N" when the system has none.
std::string SystemErrorText(DWORD error);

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
