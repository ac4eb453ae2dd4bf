// The demo on Windows: tavolix.exe on two emulated switches, with the
// emulator window beside the main dialog to plug, unplug and watch them.
// Closing the main dialog ends the demo.
#include <windows.h>

#include "dialog_window_win32.h"
#include "emulated_switch_bank.h"
#include "emulator_window_win32.h"
#include "hid_pellam_app.h"
#include "hid_pellam_dlg.h"

namespace {

EmulatorWindow32* emulator = nullptr;

// Runs in the main dialog's modal loop: once the dialog shows, the
// emulator window joins it.
void CALLBACK ShowEmulator(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND main = theApp.m_pMainWnd ? ui::win32::Window(*theApp.m_pMainWnd)->Hwnd() : nullptr;
  if (!main || !IsWindowVisible(main)) return;
  KillTimer(nullptr, timer);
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
