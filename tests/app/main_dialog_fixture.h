// The main dialog on emulated switches, shown and active, with keyboard helpers.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QLabel>

#include "dialog_fixture.h"

class MainDialogTest : public DialogTest {
 protected:
  // Creates the dialog and makes it the active window, so keys reach the focus.
  void OpenActive() {
    Open();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  }

  // One switch attached and connected; the report log emptied.
  void OpenConnected() {
    bank.Attach();
    OpenActive();
    Click(IDC_CONNECT);
    ASSERT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());
    ASSERT_EQ(bank.OpenHandleCount(), 1u);
    bank.ClearLog();
  }

  // A key pressed and released on the widget that has the keyboard focus.
  static void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, static_cast<Qt::Key>(key), mods);
  }

  void Focus(int id) {
    QWidget* w = Control(id);
    w->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), w);
  }

  bool Closed() const { return !dlg->isVisible(); }
};
