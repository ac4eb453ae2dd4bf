// Keeps wine's desktop open while the tests run. Wine closes a desktop about
// a second after the last process that uses it ends, and a test that starts
// in that moment cannot create even a message-only window. This program
// holds a window on the desktop until wine's server is stopped.
#include <windows.h>

int main() {
  const HWND window =
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (window == nullptr) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
