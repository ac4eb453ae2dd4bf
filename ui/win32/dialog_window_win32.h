// The Windows window of a ui::Dialog: the template built in memory and run by
// the dialog manager (DialogBoxIndirectParamW, or CreateDialogIndirectParamW
// for a modeless one), WM_COMMAND notifications routed to the dialog, the
// real system menu (also opened by a right click and by Shift+F10), message
// boxes captioned with the application title, and the big icon painted while
// minimised.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/dialog.h"
#include "ui/win32/dialog_template_win32.h"
#include "ui/dialog_window.h"

namespace ui::win32 {

class DialogWindow32 : public DialogWindow {
 public:
  DialogWindow32(Dialog& owner, Dialog* parent);
  ~DialogWindow32() override;

  // The dialog's window; null before it is created and after it is destroyed.
  HWND Hwnd() const { return hwnd_; }
  Dialog* Owner() const { return owner_; }
  // The control with this number, or null.
  HWND Item(int id) const;

  // ---- DialogWindow ------------------------------------------------------
  void Detach() override { owner_ = nullptr; }
  int RunModal() override;
  void CreateModeless() override;
  void Destroy() override;
  void End(int result) override;
  bool HasItem(int id) const override { return Item(id) != nullptr; }
  std::string Text(int id) const override;
  void SetText(int id, std::string_view text) override;
  bool Checked(int id) const override;
  void SetChecked(int id, bool checked) override;
  bool Enabled(int id) const override;
  void Enable(int id, bool enable) override;
  bool Visible(int id) const override;
  void Show(int id, bool show) override;
  void Focus(int id) override;
  int ListCount(int id) const override;
  std::string ListText(int id, int index) const override;
  void ListClear(int id) override;
  void ListAdd(int id, std::string_view text) override;
  int ListSelection(int id) const override;
  void ListSelect(int id, int index) override;
  bool ListDroppedDown(int id) const override;
  void ListSetToolTipSource(int id, ui::ComboBox::ToolTipSource source) override;
  void ShowMessage(std::string_view text, MessageIcon icon) override;
  void AppendSystemMenu(uint32_t command, std::string_view text) override;
  void SetIcon(const Icon& icon, bool big) override;
  void DefaultSysCommand(uint32_t id) override;

 private:
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  void InitDialog();
  bool PaintMinimised();
  // The window menu as a context menu: at the screen point in `where`, or
  // at the top-left corner for -1 (the keyboard's request).
  void ShowSystemMenu(LPARAM where);
  void CentreWindow();
  HWND ParentHwnd() const;

  Dialog* owner_;
  Dialog* parent_;
  InMemoryTemplate template_;
  HWND hwnd_ = nullptr;
  Icon bigIcon_;
  Icon smallIcon_;
  bool modal_ = false;
  bool ended_ = false;
  int result_ = 0;
  bool defaultSysCommand_ = false;  // set when the dialog leaves a command to Windows
};

// The Windows window of a dialog.
DialogWindow32* Window(const Dialog& dlg);
// The dialog whose window this is; null for other windows.
Dialog* DialogOf(HWND hwnd);

}  // namespace ui::win32
