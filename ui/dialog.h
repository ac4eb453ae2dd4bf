// A dialog built from a template: controls by number, tab order from the
// template, Enter/Escape handling, a routing table from (notification,
// control number) to handlers, data exchange, and a system menu.
#pragma once

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>

#include "controls.h"
#include "dialog_template.h"

namespace ui {

class DataExchange;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// System-menu commands this layer handles itself.
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_CLOSE = 0xF060;

// Control notifications that handlers can be routed to.
enum class Notification {
  Clicked,     // a button was clicked (mouse, keyboard or programmatic click)
  DropDown,    // a drop-down list is about to show its list
  CloseUp,     // a drop-down list has closed its list
  SelChange,   // the user changed a list's selection
};

class Dialog : public QDialog {
  Q_OBJECT
 public:
  explicit Dialog(const DialogTemplate& tmpl, QWidget* parent = nullptr);
  ~Dialog() override;

  // Runs the dialog modally: creates it, runs its loop, destroys it.
  // Returns the code passed to EndDialog.
  int DoModal();
  // Creates the controls, runs OnInitDialog and shows the dialog without
  // waiting. False if it was created already.
  bool Create();
  // Runs OnDestroy once and hides the window; the controls stay for inspection.
  void DestroyWindow();
  bool IsCreated() const { return created_; }
  bool IsDestroyed() const { return destroyed_; }
  void EndDialog(int result);

  // The control with this number, or null.
  QWidget* GetDlgItem(int id) const;
  template <class T>
  T* Item(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }
  const DialogTemplate& Template() const { return tmpl_; }

  // Dialog units to pixels for this dialog's font.
  QRect MapDialogRect(const QRect& dialogUnits) const;
  // Horizontal and vertical base units: average character width and font height.
  QSize BaseUnits() const { return baseUnits_; }

  // Copies controls to members (false) or members to controls with
  // validation (true). Reading stops at the first failing field and
  // returns false.
  bool UpdateData(bool saveAndValidate = true);

  // The window's system menu (the dialog's context menu here).
  QMenu* GetSystemMenu() const { return systemMenu_; }
  // Shows the system menu at a global position.
  void ShowSystemMenu(const QPoint& globalPos);

 protected:
  // Fills the controls from the members; override to add to it.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnDestroy() {}
  virtual void OnSysCommand(uint32_t id);

  // One row of a routing table.
  template <class D>
  struct Route {
    Notification code;
    int id;
    void (D::*handler)();
  };
  // Connects every row of a routing table to the handler of `dlg`.
  template <class D, size_t N>
  void ConnectRoutes(D* dlg, const Route<D> (&routes)[N]) {
    for (const Route<D>& r : routes) {
      const auto handler = r.handler;
      ConnectNotification(r.code, r.id, [dlg, handler] { (dlg->*handler)(); });
    }
  }

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void reject() override;
  void accept() override;

 private:
  void BuildControls();
  QWidget* BuildControl(const ControlTemplate& c);
  void ConnectNotification(Notification code, int id, std::function<void()> handler);

  DialogTemplate tmpl_;
  QSize baseUnits_;
  std::map<int, QWidget*> items_;
  QMenu* systemMenu_ = nullptr;
  bool created_ = false;
  bool destroyed_ = false;
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace ui
