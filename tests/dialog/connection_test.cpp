// Connecting to the chosen switch and disconnecting again, the two looks,
// the failure messages, and the release when the window goes away.
#include <QTimer>
#include <functional>

#include "dialog_test.h"

using ConnectionTest = DialogTest;

// Every open sets the report timeouts on the new handle. The look of
// connecting and disconnecting is in switch_plug_test.cpp.
TEST_F(ConnectionTest, EveryOpenSetsTheTimeouts) {
  bank.Attach();
  const std::string b = bank.Attach();
  Open();
  Choose(1);
  ClickConnect();
  ASSERT_TRUE(LooksConnected());
  ASSERT_TRUE(bank.State(b));
  EXPECT_EQ(bank.State(b)->timeoutGetMs, 0u);
  EXPECT_EQ(bank.State(b)->timeoutSetMs, 1000u);
  EXPECT_EQ(bank.CallCount(HidOperation::SetTimeouts), 1);

  ClickConnect();
  ASSERT_TRUE(LooksDisconnected());
  EXPECT_EQ(bank.CallCount(HidOperation::SetTimeouts), 1);
  ClickConnect();
  ASSERT_TRUE(LooksConnected());
  EXPECT_EQ(bank.CallCount(HidOperation::SetTimeouts), 2);
  EXPECT_TRUE(boxes->Shown().empty());
}

TEST_F(ConnectionTest, ConnectWithEmptyListDoesNothing) {
  bank.Attach({}, 0x046D, 0xC31C);
  Open();
  ClickConnect();
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(bank.CallCount(HidOperation::Open), 0);
  EXPECT_TRUE(boxes->Shown().empty());
}

// The selected switch has gone but the list has not caught up.
struct VanishedCase {
  const char* name;
  std::function<void(DialogTest&, const std::string& a, const std::string& b)> makeStale;
};

TEST_F(ConnectionTest, ConnectToSwitchGoneBeforeRefreshDoesNothing) {
  const VanishedCase cases[] = {
      {"path no longer readable",
       [](DialogTest& t, const std::string&, const std::string& b) {
         t.Choose(1);
         t.bank.SetPathReadable(b, false);
       }},
      // Unplugged while the list was down and the list closed on a switch
      // still there; then the stale line is chosen with Down on the closed list.
      {"unplugged while the list was down",
       [](DialogTest& t, const std::string&, const std::string& b) {
         t.DropDown();
         t.bank.Detach(b);
         t.CloseUpWith(Qt::Key_Escape);
         t.List()->setFocus(Qt::TabFocusReason);
         QTest::keyClick(t.List(), Qt::Key_Down);
       }},
  };
  for (const VanishedCase& c : cases) {
    SCOPED_TRACE(c.name);
    bank.Reset();
    const std::string a = bank.Attach();
    const std::string b = bank.Attach();
    Open();
    c.makeStale(*this, a, b);
    ASSERT_EQ(Selected(), Shown(b));
    ClickConnect();
    EXPECT_TRUE(LooksDisconnected());
    EXPECT_EQ(bank.CallCount(HidOperation::Open), 0);
    EXPECT_EQ(bank.OpenHandleCount(), 0u);
    EXPECT_TRUE(boxes->Shown().empty());
    dlg.reset();
  }
}

// The path goes into the message as text, whatever it contains.
TEST_F(ConnectionTest, FailedOpenSaysSoWithThePathAsText) {
  const char* const paths[] = {
      "/dev/hidraw0",
      "/dev/%s%d%n",
      "/dev/%1%2%L1",
      "\\\\?\\HID#<b>bold</b>&amp;#{4d1e55b2}",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    bank.Reset();
    boxes->Clear();
    bank.Attach(path);
    Open();
    bank.FailNext(HidOperation::Open);
    ClickConnect();

    ASSERT_EQ(boxes->Shown().size(), 1u);
    const ShownMessage& box = boxes->Shown()[0];
    EXPECT_EQ(box.text, QStringLiteral("Failed to connect to ") + Shown(path) + QStringLiteral("."));
    EXPECT_EQ(box.caption, QCoreApplication::applicationName());
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.owner, dlg.get());
    EXPECT_TRUE(LooksDisconnected());
    EXPECT_EQ(dlg->m_hidDevice, nullptr);
    EXPECT_EQ(bank.OpenHandleCount(), 0u);
    EXPECT_EQ(bank.CallCount(HidOperation::SetTimeouts), 0);
    EXPECT_EQ(bank.State(path)->timeoutSetMs, 0u);
    dlg.reset();
  }
}

// A failed close still drops the handle and leaves the dialog disconnected,
// ready to connect again.
TEST_F(ConnectionTest, FailedCloseSaysSoAndDisconnects) {
  const std::string a = bank.Attach();
  Open();
  ClickConnect();
  ASSERT_TRUE(LooksConnected());
  bank.FailNext(HidOperation::Close);
  ClickConnect();

  ASSERT_EQ(boxes->Texts(), std::vector<QString>{QStringLiteral("Failed to disconnect.")});
  EXPECT_EQ(boxes->Shown()[0].caption, QCoreApplication::applicationName());
  EXPECT_EQ(boxes->Shown()[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(dlg->m_hidDevice, nullptr);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);

  ClickConnect();
  EXPECT_TRUE(LooksConnected());
  EXPECT_EQ(OpenPath(), a);
  EXPECT_EQ(boxes->Shown().size(), 1u);
}

// The window goes away while a switch is open: the switch is closed without
// a word, even if the close fails, and device events no longer reach the
// dialog, neither after its window is gone nor after the object is.
TEST_F(ConnectionTest, ClosingTheWindowReleasesSwitchAndEvents) {
  for (const bool closeFails : {false, true}) {
    SCOPED_TRACE(closeFails ? "close fails" : "close succeeds");
    bank.Reset();
    boxes->Clear();
    const std::string a = bank.Attach();
    dlg = std::make_unique<CHID_PellamDlg>();
    bool ranInside = false;
    QTimer::singleShot(0, dlg.get(), [&] {
      ranInside = true;
      QTest::mouseClick(dlg->Item<QPushButton>(IDC_CONNECT), Qt::LeftButton);
      EXPECT_TRUE(LooksConnected());
      if (closeFails) bank.FailNext(HidOperation::Close);
      QWidget* focused = dlg->focusWidget() ? dlg->focusWidget() : dlg.get();
      QTest::keyClick(focused, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg->DoModal(), ui::IDCANCEL);
    ASSERT_TRUE(ranInside);

    EXPECT_TRUE(boxes->Shown().empty());
    EXPECT_EQ(bank.OpenHandleCount(), 0u);
    EXPECT_EQ(dlg->m_hidDevice, nullptr);
    EXPECT_EQ(dlg->m_devNotify, nullptr);

    const QStringList shown = ListItems();
    const int enumerations = bank.CallCount(HidOperation::GetNumHidDevices);
    bank.Attach();
    bank.Detach(a);
    EXPECT_EQ(ListItems(), shown);
    EXPECT_EQ(bank.CallCount(HidOperation::GetNumHidDevices), enumerations);

    dlg.reset();
    bank.Attach();   // must not reach the deleted dialog
    EXPECT_TRUE(boxes->Shown().empty());
  }
}
