// The main dialog on emulated switches, driven with real input events, and
// the checks that must hold whatever the library answered: the dialog looks
// connected exactly while it holds an open handle.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "emulated_switch_bank.h"
#include "hid_pellam_dlg.h"
#include "message_box_watcher.h"
#include "resource.h"

// The six command buttons.
inline constexpr int kCommandIds[] = {IDC_PATH_MODE, IDC_CALC_DUTY,        IDC_SET_PATH,
                                      IDC_SET_RATE,  IDC_ENABLE_SWITCHING, IDC_RESET_J2};

class SwitchDialogHarness {
 public:
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  std::unique_ptr<MessageBoxWatcher> boxes;
  std::unique_ptr<CHID_PellamDlg> dlg;

  // A clean bank and a watcher for message boxes; no dialog yet.
  void Begin() {
    bank.Reset();
    boxes = std::make_unique<MessageBoxWatcher>();
  }
  // Destroys the dialog (closing what it holds) and resets the bank.
  void End() {
    dlg.reset();
    boxes.reset();
    bank.Reset();
  }

  void OpenDialog() {
    dlg = std::make_unique<CHID_PellamDlg>();
    dlg->Create();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }

  QWidget* Control(int id) const { return dlg->GetDlgItem(id); }
  QPushButton* ConnectButton() const { return dlg->Item<QPushButton>(IDC_CONNECT); }
  ui::ComboBox* DeviceList() const { return dlg->m_deviceList; }

  // A left click where a person would click: on the radio button's
  // indicator, in the middle of anything else.
  void Click(int id) {
    QWidget* w = Control(id);
    if (qobject_cast<QRadioButton*>(w) != nullptr) {
      QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    } else {
      QTest::mouseClick(w, Qt::LeftButton);
    }
  }
  void ClickConnect() { Click(IDC_CONNECT); }
  // Opens the device list with the mouse; closes it with Escape and lets
  // the event loop deliver what closing it sets off.
  void DropDown() { QTest::mouseClick(DeviceList(), Qt::LeftButton); }
  void CloseUp() {
    QTest::keyClick(DeviceList()->view(), Qt::Key_Escape);
    QCoreApplication::processEvents();
  }
  void CloseListIfDropped() {
    if (DeviceList()->IsDroppedDown()) CloseUp();
  }

  bool LooksConnected() const { return ConnectButton()->isChecked(); }

  QStringList ListItems() const {
    QStringList items;
    for (int i = 0; i < DeviceList()->count(); ++i) items << DeviceList()->itemText(i);
    return items;
  }
  QStringList ReadableSwitches() const {
    QStringList paths;
    for (const std::string& p : bank.ReadablePaths()) paths << QString::fromStdString(p);
    return paths;
  }

  // Connected look iff a live handle is held, and every control of the
  // look agrees with the connect button.
  void ExpectConsistentLook() const {
    const bool connected = LooksConnected();
    EXPECT_EQ(connected, dlg->m_hidDevice != nullptr) << "look and held handle disagree";
    EXPECT_EQ(ConnectButton()->text(), connected ? "&Disconnect" : "&Connect");
    EXPECT_EQ(DeviceList()->isEnabled(), !connected);
    for (int id : kCommandIds) {
      EXPECT_EQ(Control(id)->isEnabled(), connected) << "command button " << id;
    }
    EXPECT_EQ(bank.OpenHandleCount(), connected ? 1u : 0u);
    if (connected) {
      EXPECT_FALSE(bank.PathOfHandle(dlg->m_hidDevice).empty()) << "stale handle";
    }
  }
};
