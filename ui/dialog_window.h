// The toolkit's side of a dialog: one window per ui::Dialog, made by the
// implementation of this layer that the program links (ui/qt or ui/win32).
// It builds the controls from the dialog's template, reports every message
// to the dialog through its Handle* calls, and carries out the dialog's
// requests on controls by number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ui/dialog.h"

namespace ui {

class DialogWindow {
 public:
  virtual ~DialogWindow() = default;

  // Stops every call back into the dialog (it is being destroyed).
  virtual void Detach() = 0;

  // Life cycle. Both build the controls and call HandleInitDialog.
  virtual int RunModal() = 0;  // until End; then takes the window down
  virtual void CreateModeless() = 0;
  virtual void Destroy() = 0;  // calls HandleDestroy and takes the window down
  virtual void End(int result) = 0;

  // Controls by number.
  virtual bool HasItem(int id) const = 0;
  virtual std::string Text(int id) const = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  virtual bool Checked(int id) const = 0;
  virtual void SetChecked(int id, bool checked) = 0;
  virtual bool Enabled(int id) const = 0;
  virtual void Enable(int id, bool enable) = 0;
  virtual bool Visible(int id) const = 0;
  virtual void Show(int id, bool show) = 0;
  virtual void Focus(int id) = 0;

  // Combo box lists.
  virtual int ListCount(int id) const = 0;
  virtual std::string ListText(int id, int index) const = 0;
  virtual void ListClear(int id) = 0;
  virtual void ListAdd(int id, std::string_view text) = 0;
  virtual int ListSelection(int id) const = 0;
  virtual void ListSelect(int id, int index) = 0;
  virtual bool ListDroppedDown(int id) const = 0;
  virtual void ListSetToolTipSource(int id, ComboBox::ToolTipSource source) = 0;

  // The window.
  virtual void ShowMessage(std::string_view text, MessageIcon icon) = 0;
  virtual void AppendSystemMenu(uint32_t command, std::string_view text) = 0;
  virtual void SetIcon(const Icon& icon, bool big) = 0;
  // The toolkit's own handling of a system-menu command (minimise, close,
  // move and the rest), for commands the dialog leaves alone.
  virtual void DefaultSysCommand(uint32_t id) = 0;
};

// Made by the linked implementation.
std::unique_ptr<DialogWindow> CreateDialogWindow(Dialog& owner, Dialog* parent);

}  // namespace ui
