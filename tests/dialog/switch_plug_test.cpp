// The switches as a person plugs them: the list follows, Connect and
// Disconnect switch the look, unplugging the open switch closes it, and a
// switch plugged in again connects afresh. Written against the switch side
// alone: runs on the emulated switches and on the hidraw testbed through the
// hidapi library, hidraw and udev.
#include <functional>

#include "tests/support/dialog_test.h"

namespace {

using SwitchPlugTest = DialogTest;

// An arrival before the dialog exists is not an event for it; one after
// its initialisation is.
TEST_F(SwitchPlugTest, ListFollowsPluggingFromInitialisationOn) {
  const std::string a = switches.Plug();
  Open();
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a}));
  const std::string b = switches.Plug();
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a, b}));
  EXPECT_EQ(Selected(), Shown(a));
  switches.Unplug(a);
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{b}));
  EXPECT_EQ(Selected(), Shown(b));
  EXPECT_EQ(switches.OpenHandleCount(), 0u) << "an arrival never connects by itself";
  EXPECT_TRUE(LooksDisconnected());
}

// The ways a person presses the Connect button.
struct PressWay {
  const char* name;
  std::function<void(DialogTest&, QPushButton*)> press;
};

TEST_F(SwitchPlugTest, ConnectAndDisconnectSwitchTheLook) {
  const PressWay ways[] = {
      {"mouse", [](DialogTest&, QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }},
      {"Space",
       [](DialogTest&, QPushButton* b) {
         b->setFocus(Qt::TabFocusReason);
         QTest::keyClick(b, Qt::Key_Space);
       }},
  };
  for (const PressWay& way : ways) {
    SCOPED_TRACE(way.name);
    End();
    Begin();
    const std::string b = OpenWithSwitches<2>()[1];
    EXPECT_TRUE(LooksDisconnected());
    Choose(1);

    way.press(*this, Control<QPushButton>(IDC_CONNECT));
    EXPECT_TRUE(LooksConnected());
    EXPECT_EQ(OpenPath(), b);
    EXPECT_EQ(switches.OpenHandleCount(), 1u);

    way.press(*this, Control<QPushButton>(IDC_CONNECT));
    EXPECT_TRUE(LooksDisconnected());
    EXPECT_EQ(dlg->m_hidDevice, nullptr);
    EXPECT_EQ(switches.OpenHandleCount(), 0u);
    EXPECT_EQ(Selected(), Shown(b));

    way.press(*this, Control<QPushButton>(IDC_CONNECT));
    EXPECT_TRUE(LooksConnected());
    EXPECT_EQ(OpenPath(), b);
    EXPECT_TRUE(boxes->Shown().empty());
  }
}

// The open switch is unplugged: it is closed, the dialog looks disconnected,
// and the list is rebuilt without it.
TEST_F(SwitchPlugTest, UnpluggingTheOpenSwitchClosesIt) {
  const auto [a, b, c] = OpenWithSwitches<3>();
  ConnectTo(1);
  ASSERT_EQ(OpenPath(), b);

  switches.Unplug(b);
  EXPECT_TRUE(LooksDisconnected());
  EXPECT_EQ(dlg->m_hidDevice, nullptr);
  EXPECT_EQ(switches.OpenHandleCount(), 0u);
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a, c}));
  EXPECT_EQ(Selected(), Shown(a));
  EXPECT_TRUE(boxes->Shown().empty());
}

TEST_F(SwitchPlugTest, UnpluggingAnotherSwitchKeepsTheConnection) {
  const auto [a, b, c] = OpenWithSwitches<3>();
  ConnectTo(1);

  switches.Unplug(c);
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{a, b}));
  switches.Unplug(a);  // the open switch moves to the top
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{b}));
  EXPECT_EQ(Selected(), Shown(b));
  EXPECT_TRUE(LooksConnected());
  EXPECT_EQ(OpenPath(), b);

  // Plugging in while connected also rebuilds, and connects nothing.
  const std::string d = switches.Plug();
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{b, d}));
  EXPECT_EQ(Selected(), Shown(b));
  EXPECT_EQ(switches.OpenHandleCount(), 1u);
  EXPECT_TRUE(boxes->Shown().empty());
}

// Unplugged while connected and plugged in again at the same path: the
// switch is listed again, and Connect reaches the switch as it is now,
// its firmware started afresh.
TEST_F(SwitchPlugTest, ReplugAndConnectAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  const std::string path = connectedPath;
  Click(IDC_ENABLE_SWITCHING);
  ASSERT_TRUE(switches.State(path)->switching);

  switches.Unplug(path);
  ASSERT_TRUE(LooksDisconnected());
  EXPECT_TRUE(ListItems().isEmpty());

  ASSERT_EQ(switches.Plug(path), path);
  EXPECT_EQ(ListItems(), Shown(std::vector<std::string>{path}));
  EXPECT_EQ(Selected(), Shown(path));
  EXPECT_TRUE(LooksDisconnected()) << "an arrival never connects by itself";
  EXPECT_FALSE(switches.State(path)->switching);

  switches.ClearReceived();
  ClickConnect();
  ASSERT_TRUE(LooksConnected());
  EXPECT_EQ(OpenPath(), path);
  Click(IDC_ENABLE_SWITCHING);
  EXPECT_EQ(
      OutputReports(),
      (std::vector<std::vector<uint8_t>>{{0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}));
  EXPECT_TRUE(switches.State(path)->switching);
  EXPECT_TRUE(boxes->Shown().empty());
}

}  // namespace
