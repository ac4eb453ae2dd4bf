// The About box: product name and the HID library's version.
#pragma once

#include "ui/dialog.h"

class CAboutDlg : public ui::Dialog {
 public:
  explicit CAboutDlg(ui::Dialog* parent = nullptr);
  ~CAboutDlg() override;

 protected:
  bool OnInitDialog() override;
};
