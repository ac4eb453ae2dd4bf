/*
 * Fills the About box during setup: after the base dialog's own setup, it asks the HID library for
 * its version and writes it into the library-version field.
 */
#include "dialog/about_dlg.h"

#include <cstdio>

#include "hid/hid_device.h"
#include "res/resource.h"
#include "res/templates.h"

CAboutDlg::CAboutDlg(ui::Dialog* parent) : ui::Dialog(AboutDialogTemplate(), parent) {}

CAboutDlg::~CAboutDlg() { DestroyWindow(); }

bool CAboutDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  uint8_t major = 0;
  uint8_t minor = 0;
  int32_t release = 0;
  // On failure the field keeps its template text.
  if (HidDevice_GetHidLibraryVersion(&major, &minor, &release) == HID_DEVICE_SUCCESS) {
    char text[32];
    // Major 2, minor 7 and release 0 give "2.7 (Debug)"; any other release number adds nothing.
    std::snprintf(text, sizeof text, "%u.%u%s", static_cast<unsigned>(major),
                  static_cast<unsigned>(minor), release == 0 ? " (Debug)" : "");
    SetItemText(IDC_LIB_VERSION, text);
  }
  return true;
}
