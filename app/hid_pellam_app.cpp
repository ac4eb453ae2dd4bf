#include "hid_pellam_app.h"

#include <QCoreApplication>

#include "hid_pellam_dlg.h"

CHID_PellamApp theApp;

bool CHID_PellamApp::InitInstance() {
  // Common controls and control containers need no set-up on Qt.
  // The profile root is named, but nothing is ever stored under it.
  QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));

  CHID_PellamDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return false;
}
