#include "hid/win32/win32_io.h"

namespace hid::win32 {

std::optional<std::wstring> DeviceNameList() {
  // Tens of kilobytes on a typical machine; the buffer grows until the list fits.
  for (DWORD size = 1 << 15; size <= (1u << 24); size *= 2) {
    std::wstring names(size, L'\0');
    const DWORD length = QueryDosDeviceW(nullptr, names.data(), size);
    if (length > 0) {
      names.resize(length);
      return names;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
  }
  return std::nullopt;
}

bool SameTextIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

WriteOutcome WriteWithTimeout(HANDLE handle, const void* data, DWORD size, DWORD timeoutMs) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) return WriteOutcome::Failed;

  WriteOutcome outcome = WriteOutcome::Failed;
  DWORD written = 0;
  if (WriteFile(handle, data, size, nullptr, &overlapped)) {
    if (GetOverlappedResult(handle, &overlapped, &written, FALSE)) {
      outcome = written == size ? WriteOutcome::Written : WriteOutcome::Short;
    }
  } else if (GetLastError() == ERROR_IO_PENDING) {
    const DWORD wait =
        WaitForSingleObject(overlapped.hEvent, timeoutMs == 0 ? INFINITE : timeoutMs);
    if (wait == WAIT_OBJECT_0) {
      if (GetOverlappedResult(handle, &overlapped, &written, FALSE)) {
        outcome = written == size ? WriteOutcome::Written : WriteOutcome::Short;
      }
    } else {
      // The system still holds data and overlapped: cancel, then wait until
      // it has really finished with them (completed or cancelled).
      CancelIoEx(handle, &overlapped);
      if (GetOverlappedResult(handle, &overlapped, &written, TRUE) && written == size) {
        outcome = WriteOutcome::Written;  // it finished just before the cancel took
      } else {
        outcome = WriteOutcome::TimedOut;
        SetLastError(ERROR_TIMEOUT);
      }
    }
  }
  const DWORD error = GetLastError();
  CloseHandle(overlapped.hEvent);
  SetLastError(error);
  return outcome;
}

}  // namespace hid::win32
