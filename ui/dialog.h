// A dialog built from a template, independent of any toolkit: controls by
// number, a routing table from (notification, control number) to handlers,
// data exchange, message boxes and a system menu. The window
// itself comes from the toolkit's implementation of this layer (ui/qt or
// ui/win32), chosen when the program is linked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog_template.h"
#include "ui/icon.h"

namespace ui {

class ComboBox;
class DataExchange;
class DialogWindow;

// Our own command numbers; named apart from <windows.h> so both can be seen at once.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// System-menu commands this layer handles itself.
constexpr uint32_t kScMinimize = 0xF020;
constexpr uint32_t kScClose = 0xF060;

// Control notifications that handlers can be routed to.
enum class Notification {
  Clicked,    // a button was clicked (mouse, keyboard or programmatic click)
  DropDown,   // a drop-down list is about to show its list
  CloseUp,    // a drop-down list has closed its list
  SelChange,  // the user changed a list's selection
};

enum class MessageIcon { Warning, Information };

class Dialog {
 public:
  explicit Dialog(const DialogTemplate& tmpl, Dialog* parent = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally: creates it, runs its loop, destroys it.
  // Returns the code passed to EndDialog; -1 if it was created already.
  int DoModal();
  // Creates the controls, runs OnInitDialog and shows the dialog without
  // waiting. False if it was created already.
  bool Create();
  // Runs OnDestroy once and takes the window down.
  void DestroyWindow();
  bool IsCreated() const { return created_; }
  bool IsDestroyed() const { return destroyed_; }
  void EndDialog(int result);

  const DialogTemplate& Template() const { return tmpl_; }
  Dialog* Parent() const { return parent_; }
  // The toolkit's window of this dialog.
  DialogWindow& Window() const { return *window_; }

  // Copies controls to members (false) or members to controls with
  // validation (true). Reading stops at the first failing field and
  // returns false.
  bool UpdateData(bool saveAndValidate = true);

  // Controls by number; unknown numbers are ignored (reads give empty/false).
  bool HasDlgItem(int id) const;
  std::string GetItemText(int id) const;  // UTF-8
  void SetItemText(int id, std::string_view text);
  bool IsDlgButtonChecked(int id) const;
  void CheckDlgButton(int id, bool checked);
  bool IsDlgItemEnabled(int id) const;
  void EnableDlgItem(int id, bool enable);
  bool IsDlgItemVisible(int id) const;
  void ShowDlgItem(int id, bool show);
  // Moves the keyboard focus to the control; an edit field gets its text selected.
  void GotoDlgCtrl(int id);
  // The list object of a combo box; null for other numbers.
  ComboBox* GetComboBox(int id);

  // A modal box owned by this dialog with an OK button, captioned with the
  // application title. Returns when it is closed.
  void ShowMessage(std::string_view text, MessageIcon icon = MessageIcon::Warning);
  // Appends to the system menu: a separator for command 0, else a string item.
  void AppendSystemMenu(uint32_t command, std::string_view text = {});
  // The window's icons: big (caption, task switcher, minimised) and small.
  void SetIcon(const Icon& icon, bool big);

  // ---- called by the window -------------------------------------------
  // Each is one message reaching the dialog.
  bool HandleInitDialog() { return OnInitDialog(); }
  void HandleNotification(Notification code, int id);
  void HandleOK() { OnOK(); }
  void HandleCancel() { OnCancel(); }
  void HandleSysCommand(uint32_t id) { OnSysCommand(id); }
  // F1; false when the dialog offers no help.
  bool HandleHelp() { return OnHelp(); }
  // The window is going away: OnDestroy, once; then what is bound to the
  // window and the routed notifications end.
  void HandleDestroy();

  // Something that lasts no longer than the window: a registration whose
  // handler uses the dialog, say.
  class WindowBound {
   public:
    virtual ~WindowBound() = default;
  };

 protected:
  // Fills the controls from the members; override to add to it.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange* pDX);
  // Enter: reads and validates the fields, then ends with kIdOk.
  virtual void OnOK();
  // Escape and the close box: ends with kIdCancel.
  virtual void OnCancel();
  virtual void OnDestroy() {}
  // System-menu commands; the base gives them the window's default handling.
  virtual void OnSysCommand(uint32_t id);
  virtual bool OnHelp() { return false; }

  // Keeps `bound` until the window goes, or at the latest until this object
  // does (after the derived destructors), in place of what was kept before;
  // null drops it. It may be dropped while it is calling into the dialog.
  void BindToWindow(std::unique_ptr<WindowBound> bound);
  // True while something bound by BindToWindow is kept.
  bool HasWindowBound() const { return windowBound_ != nullptr; }

  // One row of a routing table.
  template <class D>
  struct Route {
    Notification code;
    int id;
    void (D::*handler)();
  };
  // Routes each row's notification to the handler of `dlg`, in table order.
  template <class D, size_t N>
  void ConnectRoutes(D* dlg, const Route<D> (&routes)[N]) {
    for (const Route<D>& r : routes) {
      const auto handler = r.handler;
      routes_.push_back({r.code, r.id, [dlg, handler] { (dlg->*handler)(); }});
    }
  }

 private:
  struct Connected {
    Notification code;
    int id;
    std::function<void()> handler;
  };
  void EndWindowBoundAndRoutes();

  DialogTemplate tmpl_;
  Dialog* parent_;
  std::unique_ptr<DialogWindow> window_;
  std::vector<Connected> routes_;
  std::unique_ptr<WindowBound> windowBound_;
  std::map<int, std::unique_ptr<ComboBox>> combos_;
  bool created_ = false;
  bool destroyed_ = false;
};

// A combo box's list as an object bound to one control of a dialog.
class ComboBox {
 public:
  ComboBox(Dialog& dlg, int id) : dlg_(dlg), id_(id) {}

  int GetDlgCtrlID() const { return id_; }
  int GetCount() const;
  // Index of the selected item; -1 for none.
  int GetCurSel() const;
  // Selects the item; -1 clears the selection.
  void SetCurSel(int index);
  std::string GetLBText(int index) const;
  void ResetContent();
  void AddString(std::string_view text);
  // True while the list is dropped down.
  bool GetDroppedState() const;
  // Where the list's item tooltips come from: plain UTF-8 text of item
  // `index`, empty for none; asked for only as a tooltip is about to show.
  using ToolTipSource = std::function<std::string(int index)>;
  void SetToolTipSource(ToolTipSource source);
  void EnableWindow(bool enable) { dlg_.EnableDlgItem(id_, enable); }
  bool IsWindowEnabled() const { return dlg_.IsDlgItemEnabled(id_); }

 private:
  Dialog& dlg_;
  int id_;
};

}  // namespace ui
