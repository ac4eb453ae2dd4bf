// A main dialog on emulated switches, created and shown without blocking.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "emulated_switch_bank.h"
#include "hid_pellam_dlg.h"
#include "message_box_watcher.h"
#include "resource.h"

class DialogTest : public ::testing::Test {
 protected:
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
};
