#include "app/hid_pellam_app.h"

#include "ui/application.h"
#include "dialog/hid_pellam_dlg.h"

CHID_PellamApp theApp;

bool CHID_PellamApp::InitInstance() {
  ui::InitCommonControls();
  // The profile root is named, but nothing is ever stored under it.
  ui::SetRegistryKey("Local AppWizard-Generated Applications");

  CHID_PellamDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return false;
}
