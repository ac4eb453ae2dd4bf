// Connecting to the chosen switch and disconnecting again, the two looks,
// the failure messages, and the release when the window goes away.
#include <QTimer>
#include <functional>

#include "tests/support/dialog_test.h"

using ConnectionTest = DialogTest;

// Every open sets the report timeouts on the new handle. The look of
// connecting and disconnecting is in switch_plug_test.cpp.
TEST_F(ConnectionTest, EveryOpenSetsTheTimeouts) {
  const std::string b = OpenWithSwitches<2>()[1];
  ConnectTo(1);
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

void PrintTo(const VanishedCase& c, std::ostream* os) { *os << c.name; }

class VanishedSwitchTest : public DialogTest, public ::testing::WithParamInterface<VanishedCase> {};

TEST_P(VanishedSwitchTest, ConnectToSwitchGoneBeforeRefreshDoesNothing) {
  const VanishedCase& c = GetParam();
  const auto [a, b] = OpenWithSwitches<2>();
  c.makeStale(*this, a, b);
  ASSERT_EQ(Selected(), Shown(b));
  ClickConnect();
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(bank.CallCount(HidOperation::Open), 0);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_TRUE(boxes->Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, VanishedSwitchTest,
    ::testing::ValuesIn(std::vector<VanishedCase>{
        {"path no longer readable",
         [](DialogTest& test, const std::string&, const std::string& b) {
           test.Choose(1);
           test.bank.SetPathReadable(b, false);
         }},
        // Unplugged while the list was down and the list closed on a switch
        // still there; then the stale line is chosen with Down on the closed list.
        {"unplugged while the list was down",
         [](DialogTest& test, const std::string&, const std::string& b) {
           test.DropDown();
           test.bank.Detach(b);
           test.CloseUpWith(Qt::Key_Escape);
           test.List()->setFocus(Qt::TabFocusReason);
           QTest::keyClick(test.List(), Qt::Key_Down);
         }},
    }));

// The path goes into the message as text, whatever it contains.
struct PathCase {
  const char* name;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class FailedOpenTest : public DialogTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(FailedOpenTest, FailedOpenSaysSoWithThePathAsText) {
  const PathCase& c = GetParam();
  const char* path = c.name;
  bank.Attach(path);
  Open();
  bank.FailNext(HidOperation::Open);
  ClickConnect();

  ASSERT_EQ(boxes->Shown().size(), 1u);
  const ShownMessage& box = boxes->Shown()[0];
  EXPECT_EQ(box.text, QStringLiteral("Failed to connect to ") + Shown(path) + QStringLiteral("."));
  EXPECT_EQ(box.caption, QCoreApplication::applicationName());
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_EQ(box.owner, Win());
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(dlg->m_hidDevice, nullptr);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_EQ(bank.CallCount(HidOperation::SetTimeouts), 0);
  EXPECT_EQ(bank.State(path)->timeoutSetMs, 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, FailedOpenTest,
                         ::testing::ValuesIn(std::vector<PathCase>{
                             {"/dev/hidraw0"},
                             {"/dev/%s%d%n"},
                             {"/dev/%1%2%L1"},
                             {"\\\\?\\HID#<b>bold</b>&amp;#{4d1e55b2}"},
                         }));

// Paths are UTF-8 however they are spelt: listed, connected to and let go
// when unplugged. A byte that is not UTF-8 shows as U+FFFD, in the list as
// in every comparison, so that switch connects too.
struct Utf8PathCase {
  const char* name;
  const char* path;
  const char16_t* shown;
};

void PrintTo(const Utf8PathCase& c, std::ostream* os) { *os << c.name; }

class Utf8PathTest : public DialogTest, public ::testing::WithParamInterface<Utf8PathCase> {};

TEST_P(Utf8PathTest, ListedConnectedAndLetGo) {
  const Utf8PathCase& c = GetParam();
  const std::string other = bank.Attach();
  bank.Attach(c.path);
  Open();
  ASSERT_EQ(ListItems(), (QStringList{Shown(other), QString::fromUtf16(c.shown)}));
  ConnectTo(1);
  EXPECT_TRUE(LooksConnected());
  EXPECT_EQ(OpenPath(), c.path);

  bank.Detach(c.path);
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(ListItems(), QStringList{Shown(other)});
  EXPECT_TRUE(boxes->Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, Utf8PathTest,
                         ::testing::ValuesIn(std::vector<Utf8PathCase>{
                             {"Umlaut", "/dev/hid-\xc3\xa4", u"/dev/hid-\u00e4"},
                             {"WindowsStyle",
                              "\\\\?\\HID#VID_10C4&PID_82CD#Pr\xc3\xbc"
                              "fplatz#{4d1e55b2}",
                              u"\\\\?\\HID#VID_10C4&PID_82CD#Pr\u00fc"
                              "fplatz#{4d1e55b2}"},
                             {"NotUtf8", "/dev/hid-\xff", u"/dev/hid-\ufffd"},
                         }),
                         [](const auto& param) { return std::string(param.param.name); });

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
class WindowClosedTest : public DialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowClosedTest, ClosingTheWindowReleasesSwitchAndEvents) {
  const bool closeFails = GetParam();
  const std::string a = bank.Attach();
  dlg = std::make_unique<CHID_PellamDlg>();
  bool ranInside = false;
  QTimer::singleShot(0, Win(), [&] {
    ranInside = true;
    QTest::mouseClick(Control<QPushButton>(IDC_CONNECT), Qt::LeftButton);
    EXPECT_TRUE(LooksConnected());
    if (closeFails) bank.FailNext(HidOperation::Close);
    QWidget* focused = Win()->focusWidget() ? Win()->focusWidget() : Win();
    QTest::keyClick(focused, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg->DoModal(), ui::kIdCancel);
  ASSERT_TRUE(ranInside);

  EXPECT_TRUE(boxes->Shown().empty());
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_EQ(dlg->m_hidDevice, nullptr);
  EXPECT_FALSE(dlg->IsRegisteredForDeviceEvents());

  const QStringList shown = ListItems();
  const int enumerations = bank.CallCount(HidOperation::GetNumHidDevices);
  bank.Attach();
  bank.Detach(a);
  EXPECT_EQ(ListItems(), shown);
  EXPECT_EQ(bank.CallCount(HidOperation::GetNumHidDevices), enumerations);

  dlg.reset();
  bank.Attach();  // must not reach the deleted dialog
  EXPECT_TRUE(boxes->Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(CloseFails, WindowClosedTest, ::testing::Bool());
