// Shows the main dialog as tavolix.exe does, on two emulated switches, the
// first one connected, and prints where it is on the screen:
//   tavolix-render-win32   ->  "x y width height" of the window, then waits
// scripts/render-windows-dialog.sh takes the picture and ends the program.
#include <windows.h>

#include <cstdio>

#include "ui/application.h"
#include "ui/win32/dialog_window_win32.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "dialog/hid_pellam_dlg.h"
#include "res/resource.h"

int main() {
  ui::InitCommonControls();
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  bank.Attach();
  bank.Attach();

  CHID_PellamDlg dlg;
  dlg.Create();
  HWND hwnd = ui::win32::Window(dlg)->Hwnd();
  if (!hwnd) return 1;
  SendMessageW(GetDlgItem(hwnd, IDC_CONNECT), BM_CLICK, 0, 0);
  SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, IDC_SET_PATH)), TRUE);
  SetForegroundWindow(hwnd);

  RECT r{};
  GetWindowRect(hwnd, &r);
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  std::fflush(stdout);

  MSG msg;
  while (IsWindow(hwnd) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
