// The demo on Windows: tavolix.exe on two emulated switches, with the
// emulator window beside the main dialog to plug, unplug and watch them.
// Closing the main dialog ends the demo.
#include <windows.h>

#include "ui/win32/dialog_window_win32.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "app/demo/emulator_window_win32.h"
#include "app/hid_pellam_app.h"
#include "dialog/hid_pellam_dlg.h"

namespace {

EmulatorWindow32* emulator = nullptr;

// Runs in the main dialog's modal loop: once the dialog shows, the
// emulator window joins it. When the screen has room for both side by side
// but not beside the centred dialog (wine's 1024 x 768 desktop, say), the
// two are centred together.
void CALLBACK ShowEmulator(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND main = theApp.m_pMainWnd ? ui::win32::Window(*theApp.m_pMainWnd)->Hwnd() : nullptr;
  if (!main || !IsWindowVisible(main)) return;
  KillTimer(nullptr, timer);
  RECT dialog{};
  GetWindowRect(main, &dialog);
  RECT window{};
  GetWindowRect(emulator->Hwnd(), &window);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& room = info.rcWork;
  const int left =
      PairLeft({dialog.left, dialog.top, dialog.right - dialog.left, dialog.bottom - dialog.top},
               window.right - window.left,
               {room.left, room.top, room.right - room.left, room.bottom - room.top});
  if (left != dialog.left) {
    SetWindowPos(main, nullptr, left, dialog.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  emulator->ShowBeside(main);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Attach();  // a Windows-style interface path
  bank.Attach();  // a /dev/hidrawN path
  EmulatorWindow32 window(bank);
  emulator = &window;
  SetTimer(nullptr, 0, 10, &ShowEmulator);
  theApp.InitInstance();
  emulator = nullptr;
  return 0;
}
