// Entry point on Windows: the application object runs the main dialog and
// the program ends when it closes. The title is the executable's name.
#include <windows.h>

#include "app/hid_pellam_app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  theApp.InitInstance();
  return 0;
}
