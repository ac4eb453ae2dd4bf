#include "hid/win32/win32_io.h"

namespace hid::win32 {

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int wideLength = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
    wide.pop_back();
  }
  if (wide.empty()) return "error " + std::to_string(error);
  return Utf8FromWide(wide);
}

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
