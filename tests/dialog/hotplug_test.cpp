// Plugging and unplugging while the dialog runs: the list follows, and an
// open switch that goes away is closed.
#include <functional>

#include "tests/support/dialog_test.h"

using HotplugTest = DialogTest;

// The open switch is unplugged and closing it fails: it is dropped all the
// same, the dialog says so and looks disconnected. Unplugging with a close
// that succeeds is in switch_plug_test.cpp.
TEST_F(HotplugTest, UnpluggingTheOpenSwitchWithAFailingClose) {
  const auto [a, b, c] = OpenWithSwitches<3>();
  ConnectTo(1);
  ASSERT_EQ(OpenPath(), b);
  bank.FailNext(HidOperation::Close);

  bank.Detach(b);
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(dlg->m_hidDevice, nullptr);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a, c}));
  EXPECT_EQ(Selected(), Shown(a));
  EXPECT_EQ(boxes->Texts(), std::vector<QString>{QStringLiteral("Failed to disconnect.")});
}

// Any HID device coming or going rebuilds the list; it still shows only switches.
class UnrelatedDeviceTest : public DialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnrelatedDeviceTest, UnrelatedDeviceRebuildsWithSameContent) {
  const bool connected = GetParam();
  const auto [a, b] = OpenWithSwitches<2>();
  Choose(1);
  if (connected) ClickConnect();

  const int enumerations = bank.CallCount(HidOperation::GetNumHidDevices);
  const std::string keyboard = bank.Attach({}, 0x046D, 0xC31C);
  EXPECT_GT(bank.CallCount(HidOperation::GetNumHidDevices), enumerations);
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a, b}));
  EXPECT_EQ(Selected(), Shown(b));
  EXPECT_TRUE(HasLook(connected));

  // Its removal rebuilds too: a change with no event of its own shows up.
  bank.SetPathReadable(a, false);
  bank.Detach(keyboard);
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{b}));
  EXPECT_TRUE(HasLook(connected));
  EXPECT_EQ(bank.OpenHandleCount(), connected ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Connected, UnrelatedDeviceTest, ::testing::Bool());

// The list is disabled while connected, so a person cannot drop it down
// then; it is opened directly here to show that the open switch is still
// closed at once and the list left as it is until it closes up.
TEST_F(HotplugTest, UnpluggingTheOpenSwitchWhileTheListIsDown) {
  const auto [a, b] = OpenWithSwitches<2>();
  ClickConnect();
  ASSERT_EQ(OpenPath(), a);
  List()->showPopup();
  ASSERT_TRUE(List()->IsDroppedDown());

  bank.Detach(a);
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_TRUE(List()->IsDroppedDown());
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a, b}));

  CloseUpWith(Qt::Key_Escape);  // closed up on the switch that has gone
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{b}));
  EXPECT_EQ(Selected(), Shown(b));
  EXPECT_TRUE(boxes->Shown().empty());
}

// With a failing close the message closes the list, which is then rebuilt.
TEST_F(HotplugTest, FailedCloseOfUnpluggedSwitchWhileTheListIsDown) {
  const auto [a, b] = OpenWithSwitches<2>();
  ClickConnect();
  List()->showPopup();
  bank.FailNext(HidOperation::Close);

  bank.Detach(a);
  DeliverPosted();
  EXPECT_EQ(boxes->Texts(), std::vector<QString>{QStringLiteral("Failed to disconnect.")});
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_FALSE(List()->IsDroppedDown());
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{b}));
  EXPECT_EQ(Selected(), Shown(b));
}

// Windows may name the interface in the removal notice with other letter
// case than the library's path. The bank always names it exactly, so the
// notice is handed to the dialog's device-event handler directly, as the
// system would deliver it.
struct NoticeCase {
  const char16_t* name;
  bool closes;
};
void PrintTo(const NoticeCase& c, std::ostream* os) {
  *os << QString::fromUtf16(c.name).toStdString();
}
const std::string kNoticedPath =
    "\\\\?\\HID#VID_10C4&PID_82CD#7&1a2B3c4D&0&0000#{4d1e55b2-\xc3\xa4}";

class RemovalNoticeTest : public DialogTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(RemovalNoticeTest, RemovalNoticeMatchesThePathWithoutRegardToCase) {
  const NoticeCase& c = GetParam();
  const QString name = QString::fromUtf16(c.name);
  bank.Attach(kNoticedPath);
  Open();
  ClickConnect();
  ASSERT_EQ(OpenPath(), kNoticedPath);

  hid::DevBroadcastDeviceInterface notice;
  notice.header.deviceType = hid::kDeviceTypeInterface;
  notice.name = name.toStdString();
  EXPECT_TRUE(dlg->OnDeviceChange(hid::kDeviceRemoveComplete, &notice));
  EXPECT_TRUE(HasLook(!c.closes));
  EXPECT_EQ(bank.OpenHandleCount(), c.closes ? 0u : 1u);
  EXPECT_EQ(ListItems(), QStringList{Shown(kNoticedPath)});
}

INSTANTIATE_TEST_SUITE_P(
    Names, RemovalNoticeTest,
    ::testing::ValuesIn(std::vector<NoticeCase>{
        {u"\\\\?\\HID#VID_10C4&PID_82CD#7&1a2B3c4D&0&0000#{4d1e55b2-\u00e4}", true},
        {u"\\\\?\\hid#vid_10c4&pid_82cd#7&1A2b3C4d&0&0000#{4D1E55B2-\u00e4}", true},
        // Only A-Z and a-z are folded.
        {u"\\\\?\\HID#VID_10C4&PID_82CD#7&1a2B3c4D&0&0000#{4d1e55b2-\u00c4}", false},
        {u"\\\\?\\HID#VID_10C4&PID_82CD#7&1a2B3c4D&0&0000#{4d1e55b2-\u00e4}x", false},
        {u"|\\?\\HID#VID_10C4&PID_82CD#7&1a2B3c4D&0&0000#{4d1e55b2-\u00e4}", false},
    }));

// Arrival of a notice with the open switch's name closes nothing; other
// event types and records are not acted on at all.
struct IgnoredCase {
  const char* name;
  uint32_t eventType;
  bool withRecord;
  uint32_t deviceType;
  bool rebuilds;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class IgnoredEventTest : public DialogTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredEventTest, OnlyInterfaceArrivalAndRemovalAreActedOn) {
  const IgnoredCase& c = GetParam();
  const auto [a, b] = OpenWithSwitches<2>();
  ClickConnect();
  bank.SetPathReadable(b, false);  // shows whether the list was rebuilt

  hid::DevBroadcastDeviceInterface notice;
  notice.header.deviceType = c.deviceType;
  notice.name = a;
  EXPECT_TRUE(dlg->OnDeviceChange(c.eventType, c.withRecord ? &notice : nullptr));
  EXPECT_TRUE(LooksConnected());
  EXPECT_EQ(OpenPath(), a);
  EXPECT_EQ(ListItems().size(), c.rebuilds ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Events, IgnoredEventTest,
                         ::testing::ValuesIn(std::vector<IgnoredCase>{
                             {"arrival with the open switch's name", hid::kDeviceArrival, true,
                              hid::kDeviceTypeInterface, true},
                             {"removal without a record", hid::kDeviceRemoveComplete, false,
                              hid::kDeviceTypeInterface, false},
                             {"removal of a volume", hid::kDeviceRemoveComplete, true, 2, false},
                             {"remove pending", 0x8003, true, hid::kDeviceTypeInterface, false},
                             {"nodes changed", 0x0007, false, 0, false},
                         }));

// A removal notice while the open switch's path cannot be read leaves the
// connection; the next press of the button still disconnects cleanly.
TEST_F(HotplugTest, OpenSwitchKeptWhenItsPathCannotBeRead) {
  const auto [a] = OpenWithSwitches<1>();
  ClickConnect();
  bank.FailNext(HidOperation::GetString);
  bank.Detach(a);
  EXPECT_TRUE(LooksConnected());
  EXPECT_EQ(bank.OpenHandleCount(), 1u);
  EXPECT_TRUE(ListItems().isEmpty());

  ClickConnect();
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_TRUE(boxes->Shown().empty());
}
