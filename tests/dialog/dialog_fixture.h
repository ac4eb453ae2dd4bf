// A main dialog on emulated switches, created and shown without blocking,
// and the input a person gives it: clicks, the drop-down list opened and
// closed with mouse and keys.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "emulated_switch_bank.h"
#include "hid_pellam_dlg.h"
#include "message_box_watcher.h"
#include "resource.h"

// The buttons that only work on an open switch.
inline constexpr int kCommandButtonIds[] = {IDC_PATH_MODE, IDC_CALC_DUTY,        IDC_SET_PATH,
                                            IDC_SET_RATE,  IDC_ENABLE_SWITCHING, IDC_RESET_J2};

// Failure output shows texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// A path as the dialog shows it (the bank's paths are 8-bit text in the
// locale's encoding).
inline QString Shown(const std::string& path) {
  return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
}

inline QStringList Shown(const std::vector<std::string>& paths) {
  QStringList shown;
  for (const std::string& path : paths) shown << Shown(path);
  return shown;
}

// Public, so tables of cases can drive the fixture from lambdas.
class DialogTest : public ::testing::Test {
 public:
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  std::unique_ptr<MessageBoxWatcher> boxes;
  std::unique_ptr<CHID_PellamDlg> dlg;

  void SetUp() override {
    bank.Reset();
    boxes = std::make_unique<MessageBoxWatcher>();
  }
  void TearDown() override {
    dlg.reset();
    boxes.reset();
    bank.Reset();
  }

  // Creates and shows the dialog.
  void Open() {
    dlg = std::make_unique<CHID_PellamDlg>();
    dlg->Create();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }

  template <class T = QWidget>
  T* Control(int id) const { return dlg->Item<T>(id); }

  void Click(int id) { QTest::mouseClick(Control<QWidget>(id), Qt::LeftButton); }
  void SetRateText(const QString& text) { Control<QLineEdit>(IDC_RATE)->setText(text); }

  // ---- device list -------------------------------------------------------

  ui::ComboBox* List() const { return dlg->m_deviceList; }
  QStringList ListItems() const {
    QStringList items;
    for (int i = 0; i < List()->count(); ++i) items << List()->itemText(i);
    return items;
  }
  // Text of the selected item; null when nothing is selected.
  QString Selected() const {
    return List()->currentIndex() < 0 ? QString() : List()->itemText(List()->currentIndex());
  }

  // Closed-up notifications come through the event loop.
  static void DeliverPosted() { QCoreApplication::processEvents(); }

  // Opens the list as a person does: a click on it.
  void DropDown() { QTest::mouseClick(List(), Qt::LeftButton); }
  // Alt+Down on the focused list.
  void DropDownWithKeys() {
    List()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(List(), Qt::Key_Down, Qt::AltModifier);
  }
  // A key pressed while the list is dropped down goes to its item view.
  void KeyInList(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(List()->view(), key, modifiers);
  }
  void CloseUpWith(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    KeyInList(key, modifiers);
    DeliverPosted();
  }
  // Clicks an item of the dropped-down list. The list ignores a release
  // that comes within a double-click time of the click that opened it.
  void ClickItem(int row) {
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QAbstractItemView* view = List()->view();
    const QRect item = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    DeliverPosted();
  }
  // Moves the dropped-down list's highlight to `row` with the arrow keys.
  void MoveInList(int row) {
    for (int at = List()->view()->currentIndex().row(); at < row; ++at) KeyInList(Qt::Key_Down);
    for (int at = List()->view()->currentIndex().row(); at > row; --at) KeyInList(Qt::Key_Up);
  }
  // Drops the list down, moves to `row` and takes it with Enter.
  void Choose(int row) {
    DropDown();
    ASSERT_TRUE(List()->IsDroppedDown());
    MoveInList(row);
    CloseUpWith(Qt::Key_Return);
    ASSERT_EQ(List()->currentIndex(), row);
  }

  // ---- connection --------------------------------------------------------

  QPushButton* ConnectButton() const { return Control<QPushButton>(IDC_CONNECT); }
  void ClickConnect() { Click(IDC_CONNECT); }

  // Every part of the connected (or disconnected) look, naming the first
  // part that differs.
  ::testing::AssertionResult HasLook(bool connected) const {
    const char* look = connected ? "connected" : "disconnected";
    if (ConnectButton()->isChecked() != connected)
      return ::testing::AssertionFailure() << look << ": Connect check state";
    const QString text = connected ? QStringLiteral("&Disconnect") : QStringLiteral("&Connect");
    if (ConnectButton()->text() != text)
      return ::testing::AssertionFailure()
             << look << ": Connect text is " << ConnectButton()->text().toStdString();
    if (List()->isEnabled() == connected)
      return ::testing::AssertionFailure() << look << ": device list enabled state";
    for (int id : kCommandButtonIds) {
      if (Control<QWidget>(id)->isEnabled() != connected)
        return ::testing::AssertionFailure() << look << ": command button " << id;
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult LooksConnected() const { return HasLook(true); }
  ::testing::AssertionResult LooksDisconnected() const { return HasLook(false); }

  // Path of the switch behind the dialog's handle; empty when none is open.
  std::string OpenPath() const { return bank.PathOfHandle(dlg->m_hidDevice); }
};
