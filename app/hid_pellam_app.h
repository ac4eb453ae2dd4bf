// The application object: start-up runs the main dialog modally and the
// program ends when it closes.
#pragma once

class CHID_PellamDlg;

class CHID_PellamApp {
 public:
  // Start-up. Returns false: the program ends once the main dialog is closed.
  bool InitInstance();

  CHID_PellamDlg* m_pMainWnd = nullptr;
};

// The one application object.
extern CHID_PellamApp theApp;
