// The Qt window of a ui::Dialog: a QDialog built from the template, with
// the controls' object names set to their IDC_/IDOK names, tab order from
// the template, Enter/Escape handling and a context menu standing in for the
// system menu. Tests and tools reach the widgets through it.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QString>
#include <cstdint>
#include <map>

#include "ui/qt/controls.h"
#include "ui/dialog.h"
#include "ui/dialog_window.h"

namespace ui::qt {

class DialogWidget : public QDialog, public DialogWindow {
  Q_OBJECT
 public:
  DialogWidget(Dialog& owner, QWidget* parent);
  ~DialogWidget() override;

  // The ui::Dialog this window belongs to; null once it has gone.
  Dialog* Owner() const { return owner_; }

  // The control with this number, or null.
  QWidget* GetDlgItem(int id) const;
  template <class T>
  T* Item(int id) const {
    return qobject_cast<T*>(GetDlgItem(id));
  }

  // Dialog units to pixels for this dialog's font.
  QRect MapDialogRect(const QRect& dialogUnits) const;
  // Horizontal and vertical base units: average character width and font height.
  QSize BaseUnits() const { return baseUnits_; }

  // The window's system menu (the dialog's context menu here).
  QMenu* GetSystemMenu() const { return systemMenu_; }
  // Shows the system menu at a global position.
  void ShowSystemMenu(const QPoint& globalPos);

  // ---- DialogWindow ------------------------------------------------------
  void Detach() override { owner_ = nullptr; }
  int RunModal() override;
  void CreateModeless() override;
  void Destroy() override;
  void End(int result) override;
  bool HasItem(int id) const override { return GetDlgItem(id) != nullptr; }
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

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void reject() override;
  void accept() override;

 private:
  void BuildControls();
  QWidget* BuildControl(const ControlTemplate& c);
  void ConnectNotifications(const ControlTemplate& c, QWidget* w);
  ComboBox* Combo(int id) const { return Item<ComboBox>(id); }

  Dialog* owner_;
  const DialogTemplate& tmpl_;
  QSize baseUnits_;
  std::map<int, QWidget*> items_;
  QMenu* systemMenu_ = nullptr;
  QIcon bigIcon_;
  QIcon smallIcon_;
  int bigIconSize_ = 0;
  bool built_ = false;
  bool ended_ = false;
  int result_ = 0;
};

// The Qt window of a dialog.
DialogWidget* Widget(const Dialog& dlg);
// The dialog whose window this is; null for other widgets.
Dialog* DialogOf(const QWidget* window);
// The control with this number as a T, or null.
template <class T = QWidget>
T* Item(const Dialog& dlg, int id) {
  return Widget(dlg)->Item<T>(id);
}
// The toolkit's icon behind an icon.
QIcon ToQIcon(const Icon& icon);

// UTF-8 text both ways.
inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace ui::qt
