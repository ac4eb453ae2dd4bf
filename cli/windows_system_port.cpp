/*
 * Implements the Windows port with process-wide state: an atomic interrupt flag and a manual-reset
 * event, both set by the console control handler. Because the state is global, one instance may
 * exist at a time. WaitForEvents blocks on that event and on this thread's message queue, so both
 * device messages and interrupts end the wait.
 */
#include "cli/windows_system_port.h"

#include <windows.h>

#include <atomic>

namespace cli {

namespace {

std::atomic<bool> interrupted{false};
HANDLE wakeEvent = nullptr;  // manual reset: set once an interrupt came

BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: WindowsSystemPort::Interrupt(); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

WindowsSystemPort::WindowsSystemPort() {
  interrupted = false;
  wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

WindowsSystemPort::~WindowsSystemPort() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  if (wakeEvent != nullptr) CloseHandle(wakeEvent);
  wakeEvent = nullptr;
}

void WindowsSystemPort::Interrupt() {
  interrupted = true;
  if (wakeEvent != nullptr) SetEvent(wakeEvent);
}

bool WindowsSystemPort::Interrupted() { return interrupted; }

bool WindowsSystemPort::WaitForEvents(hid::DeviceNotification& /*source*/) {
  const DWORD count = wakeEvent != nullptr ? 1 : 0;
  while (!interrupted) {
    // MWMO_INPUTAVAILABLE: also wake for messages that were already waiting.
    const DWORD result =
        MsgWaitForMultipleObjectsEx(count, &wakeEvent, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // Index count stands for queued messages. When the event fires instead, the loop sees the flag
    // and returns false.
    if (result == WAIT_OBJECT_0 + count) return !interrupted;
    if (result == WAIT_FAILED) return false;
  }
  return false;
}

}  // namespace cli
