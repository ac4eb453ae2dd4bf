// Connecting and disconnecting with their looks, each command's report
// reaching the emulated switch, the device list following plug and unplug,
// the About box from the system menu and from the window menu opened by a
// right click or Shift+F10, F1, and ending the dialog, all on the
// Win32 dialog through its own message paths.
#include <algorithm>

#include "res/version.h"
#include "tests/win32/win32_dialog_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Win32ConnectionTest : public Win32DialogTest {};

TEST_F(Win32ConnectionTest, ConnectAndDisconnectChangeTheLook) {
  const std::string a = bank.Attach();
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(ListItems(IDC_DEVICE_LIST), std::vector<std::string>{a});
  EXPECT_EQ(Selection(IDC_DEVICE_LIST), 0);
  EXPECT_TRUE(HasLook(false));

  Click(IDC_CONNECT);
  EXPECT_TRUE(HasLook(true));
  EXPECT_EQ(bank.PathOfHandle(dlg->m_hidDevice), a);
  EXPECT_EQ(bank.CallCount(HidOperation::SetTimeouts), 1);

  Click(IDC_CONNECT);
  EXPECT_TRUE(HasLook(false));
  EXPECT_EQ(dlg->m_hidDevice, nullptr);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_TRUE(boxes->Seen().empty());
}

TEST_F(Win32ConnectionTest, ConnectWithNoSwitchSaysNothing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Click(IDC_CONNECT);
  EXPECT_TRUE(HasLook(false));
  EXPECT_TRUE(boxes->Seen().empty());
}

TEST_F(Win32ConnectionTest, FailedOpenNamesThePath) {
  const std::string a = bank.Attach();
  bank.SetOpenRefused(a, "Access is denied");
  ASSERT_NO_FATAL_FAILURE(Open());
  Click(IDC_CONNECT);
  EXPECT_TRUE(HasLook(false));
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Failed to connect to " + a + "."});
  EXPECT_EQ(dlg->m_hidDevice, nullptr);
}

TEST_F(Win32ConnectionTest, FailedCloseStillDisconnects) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  bank.FailNext(HidOperation::Close);
  Click(IDC_CONNECT);
  EXPECT_TRUE(HasLook(false));
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Failed to disconnect."});
  EXPECT_EQ(dlg->m_hidDevice, nullptr);
}

// The list follows plugging and unplugging; unplugging the connected switch
// disconnects it.
TEST_F(Win32ConnectionTest, ListFollowsPlugAndUnplug) {
  const std::string a = bank.Attach();
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string b = bank.Attach();
  Pump();
  EXPECT_EQ(ListItems(IDC_DEVICE_LIST), (std::vector<std::string>{a, b}));
  EXPECT_EQ(Selection(IDC_DEVICE_LIST), 0);

  Click(IDC_CONNECT);
  ASSERT_TRUE(HasLook(true));
  bank.Detach(b);  // another switch: the connection stays
  Pump();
  EXPECT_EQ(ListItems(IDC_DEVICE_LIST), std::vector<std::string>{a});
  EXPECT_TRUE(HasLook(true));

  bank.Detach(a);  // the connected one
  Pump();
  EXPECT_TRUE(HasLook(false));
  EXPECT_TRUE(ListItems(IDC_DEVICE_LIST).empty());
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_TRUE(boxes->Seen().empty());
}

// A path beyond ASCII comes from the library in UTF-8 and is shown, compared
// and connected to as it is, never taken for the ANSI code page's text.
TEST_F(Win32ConnectionTest, PathBeyondAsciiIsShownConnectedAndLetGo) {
  const std::string a = bank.Attach();
  const std::string b = bank.Attach(
      "\\\\?\\HID#VID_10C4&PID_82CD#Pr\xc3\xbc"
      "fplatz-\xe2\x82\xac#{4d1e55b2}");
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(ListItems(IDC_DEVICE_LIST), (std::vector<std::string>{a, b}));

  Focus(IDC_DEVICE_LIST);
  Key(VK_DOWN);
  ASSERT_EQ(Selection(IDC_DEVICE_LIST), 1);
  Click(IDC_CONNECT);
  EXPECT_TRUE(HasLook(true));
  EXPECT_EQ(bank.PathOfHandle(dlg->m_hidDevice), b);
  EXPECT_EQ(ListText(IDC_DEVICE_LIST, Selection(IDC_DEVICE_LIST)), b);

  bank.Detach(b);
  Pump();
  EXPECT_TRUE(HasLook(false));
  EXPECT_EQ(ListItems(IDC_DEVICE_LIST), std::vector<std::string>{a});
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_TRUE(boxes->Seen().empty());
}

// Each command button, clicked, hands its report to the switch.
struct CommandCase {
  const char* label;
  int id;
  std::vector<Bytes> reports;  // output reports, in order (9 bytes each)
  bool readsDuty;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.label; }

class Win32CommandTest : public Win32DialogTest,
                         public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Win32CommandTest, ReportReachesTheSwitch) {
  const CommandCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  bank.SetDutyCycleReply(path, 42);
  Click(c.id);
  EXPECT_EQ(OutputReports(), c.reports);
  if (c.readsDuty) {
    ASSERT_EQ(bank.Log().size(), 1u);
    EXPECT_EQ(bank.Log()[0].direction, ReportRecord::Direction::Input);
    EXPECT_EQ(bank.Log()[0].bytes[0], 0x05);
    EXPECT_EQ(Text(IDC_DUTY_J2), "42");
  }
  EXPECT_TRUE(boxes->Seen().empty());
  EXPECT_TRUE(HasLook(true));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Win32CommandTest,
    ::testing::Values(
        CommandCase{"PathMode", IDC_PATH_MODE, {{1, 1, 1, 1, 1, 0, 0, 0, 0}}, false},
        CommandCase{"SetPath", IDC_SET_PATH, {{1, 1, 1, 1, 1, 0, 0, 0, 0}}, false},
        CommandCase{"SetRate", IDC_SET_RATE, {{3, 0, 0x30, 0, 0, 0, 0, 0, 0}}, false},
        CommandCase{"EnableSwitching", IDC_ENABLE_SWITCHING, {{2, 1, 0, 0, 0, 0, 0, 0, 0}}, false},
        CommandCase{"ResetJ2", IDC_RESET_J2, {{2, 0, 0, 0, 0, 0, 0, 0, 0}}, false},
        CommandCase{"CalcDuty", IDC_CALC_DUTY, {}, true}),
    [](const auto& p) { return std::string(p.param.label); });

// The inputs a person sets reach the reports: three steps with steps 1 and 3
// on J3, and 1 Hz.
TEST_F(Win32CommandTest, StepsAndRateFromTheControls) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  Focus(IDC_STEP_COUNT);
  Key(VK_HOME);
  Key(VK_DOWN);
  Key(VK_DOWN);             // "3"
  Click(kStepCheckIds[1]);  // step 2 off
  Click(kStepCheckIds[3]);  // step 4 off (hidden steps do not count anyway)
  ASSERT_FALSE(IsChecked(kStepCheckIds[1]));
  EXPECT_TRUE(bank.Log().empty());  // choosing sends nothing
  Click(IDC_SET_PATH);
  SetText(IDC_RATE, "1");
  Click(IDC_SET_RATE);
  EXPECT_EQ(OutputReports(), (std::vector<Bytes>{{1, 1, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                 {3, 1, 0x90, 0, 0, 0, 0, 0, 0}}));
}

TEST_F(Win32CommandTest, FailuresThatAreReported) {
  ASSERT_NO_FATAL_FAILURE(OpenConnected());
  bank.FailNext(HidOperation::SetOutputReport_Interrupt);
  Click(IDC_RESET_J2);
  bank.FailNext(HidOperation::GetInputReport_Control);
  Click(IDC_CALC_DUTY);
  // A failed switching-on stays silent.
  bank.FailNext(HidOperation::SetOutputReport_Interrupt);
  Click(IDC_ENABLE_SWITCHING);
  EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{"Failed to disable blink pattern",
                                                      "Failed to retrieve blink statistics"}));
  EXPECT_EQ(Text(IDC_DUTY_J2), "0");
}

// A command button that somehow gets enabled without a switch says so.
TEST_F(Win32CommandTest, CommandWithoutSwitchAsksToConnect) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EnableWindow(Item(IDC_ENABLE_SWITCHING), TRUE);
  Click(IDC_ENABLE_SWITCHING);
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Please connect to a device first."});
  EXPECT_TRUE(bank.Log().empty());
}

class Win32ShellTest : public Win32DialogTest {};

// The system menu's About entry opens the About box over the dialog, with
// the library's version.
TEST_F(Win32ShellTest, AboutFromTheSystemMenu) {
  ASSERT_NO_FATAL_FAILURE(Open());
  bank.SetLibraryVersion(6, 14, 0);
  SendMessageW(hwnd, WM_SYSCOMMAND, IDM_ABOUT, 0);
  ASSERT_EQ(boxes->Seen().size(), 1u);
  const SeenBox& about = boxes->Seen()[0];
  EXPECT_EQ(about.caption, "About Orvane Tavolix");
  EXPECT_EQ(about.owner, hwnd);
  EXPECT_NE(about.icon, nullptr);
  ASSERT_EQ(about.texts.size(), 4u);
  // The product and the project's version, major and minor.
  EXPECT_EQ(about.texts[0], "Orvane Tavolix " + std::to_string(TAVOLIX_VERSION_MAJOR) + "." +
                                std::to_string(TAVOLIX_VERSION_MINOR));
  EXPECT_EQ(about.texts[2], "HID Device Library Version:");
  EXPECT_EQ(about.texts[3], "6.14 (Debug)");
  EXPECT_TRUE(IsWindowVisible(hwnd));
}

// The window menu opens as a context menu, from the mouse at the pointer and
// from the keyboard at the dialog's top-left corner, all through real input.
enum class MenuRequest { RightClickOnDialog, RightClickOnButton, ShiftF10, MenuKey };
struct MenuOpenCase {
  const char* label;
  MenuRequest request;
};
void PrintTo(const MenuOpenCase& c, std::ostream* os) { *os << c.label; }

class Win32WindowMenuTest : public Win32DialogTest,
                            public ::testing::WithParamInterface<MenuOpenCase> {
 public:
  // Asks for the menu as `request` says; the point where it should open.
  POINT Request(MenuRequest request) {
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT at{};
    switch (request) {
      case MenuRequest::RightClickOnDialog:
        // The dialog's margin, where no control is (and the menu has room below and right).
        at = {3, 3};
        ClientToScreen(hwnd, &at);
        EXPECT_EQ(WindowFromPoint(at), hwnd);
        EXPECT_TRUE(ClickAt(at, true));
        return at;
      case MenuRequest::RightClickOnButton: {
        RECT button{};
        GetWindowRect(Item(IDC_CONNECT), &button);
        at = {(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        EXPECT_EQ(WindowFromPoint(at), Item(IDC_CONNECT));
        EXPECT_TRUE(ClickAt(at, true));
        return at;
      }
      case MenuRequest::ShiftF10: EXPECT_TRUE(TypeKeys({VK_SHIFT, VK_F10})); break;
      case MenuRequest::MenuKey: EXPECT_TRUE(TypeKeys({VK_APPS})); break;
    }
    ClientToScreen(hwnd, &at);
    return at;
  }

  // The dialog in front, the focus on Connect (a control that has no menu of its own).
  void OpenInFront() {
    ASSERT_NO_FATAL_FAILURE(Open());
    SetForegroundWindow(hwnd);
    Focus(IDC_CONNECT);
    ASSERT_EQ(GetFocus(), Item(IDC_CONNECT));
  }
};

TEST_P(Win32WindowMenuTest, OpensWithTheAboutEntry) {
  ASSERT_NO_FATAL_FAILURE(OpenInFront());
  MenuWatcher menu({VK_ESCAPE});
  const POINT at = Request(GetParam().request);
  ASSERT_TRUE(PumpUntil([&] { return menu.Opened(); }));
  EXPECT_EQ(menu.TopLeft().x, at.x);
  EXPECT_EQ(menu.TopLeft().y, at.y);
  ASSERT_GE(menu.Items().size(), 3u);
  EXPECT_EQ(menu.Items().back(), "&About Orvane Quenmar");
  EXPECT_EQ(menu.Items()[menu.Items().size() - 2], "");  // the separator
  EXPECT_NE(std::find_if(menu.Items().begin(), menu.Items().end(),
                         [](const std::string& item) { return item.starts_with("&Close"); }),
            menu.Items().end());
  // Escape closed it and chose nothing.
  Pump();
  EXPECT_TRUE(boxes->Seen().empty());
  EXPECT_TRUE(IsWindowVisible(hwnd));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Win32WindowMenuTest,
    ::testing::Values(MenuOpenCase{"RightClickOnDialog", MenuRequest::RightClickOnDialog},
                      MenuOpenCase{"RightClickOnButton", MenuRequest::RightClickOnButton},
                      MenuOpenCase{"ShiftF10", MenuRequest::ShiftF10},
                      MenuOpenCase{"MenuKey", MenuRequest::MenuKey}),
    [](const auto& p) { return std::string(p.param.label); });

// Its About entry, the last one, chosen from the keyboard opens the About box
// over the dialog. (Wine's menu has an entry "&About Wine" of its own, so the
// mnemonic would choose that one here.)
TEST_F(Win32WindowMenuTest, AboutChosenByKeyboardOpensTheAboutBox) {
  ASSERT_NO_FATAL_FAILURE(OpenInFront());
  MenuWatcher menu({VK_UP, VK_RETURN});
  Request(MenuRequest::ShiftF10);
  ASSERT_TRUE(PumpUntil([&] { return !boxes->Seen().empty(); }));
  EXPECT_TRUE(menu.Opened());
  ASSERT_EQ(boxes->Seen().size(), 1u);
  EXPECT_EQ(boxes->Seen()[0].caption, "About Orvane Tavolix");
  EXPECT_EQ(boxes->Seen()[0].owner, hwnd);
}

// The entries' states are those Windows gives the menu when it opens it
// itself: a minimised dialog offers Restore and no Minimize.
TEST_F(Win32WindowMenuTest, ItemStatesFollowTheWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenInFront());
  HMENU system = GetSystemMenu(hwnd, FALSE);
  const auto grayed = [&](UINT id) {
    return (GetMenuState(system, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
  };
  {
    MenuWatcher menu({VK_ESCAPE});
    Request(MenuRequest::ShiftF10);
    ASSERT_TRUE(PumpUntil([&] { return menu.Opened(); }));
  }
  EXPECT_TRUE(grayed(SC_RESTORE));
  EXPECT_FALSE(grayed(SC_MINIMIZE));
  EXPECT_FALSE(grayed(SC_MOVE));
  EXPECT_TRUE(grayed(SC_SIZE));
  EXPECT_TRUE(grayed(SC_MAXIMIZE));
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Pump();
  ASSERT_TRUE(IsIconic(hwnd));
  {
    MenuWatcher menu({VK_ESCAPE});
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(20, 20));
    EXPECT_TRUE(menu.Opened());
  }
  EXPECT_FALSE(grayed(SC_RESTORE));
  EXPECT_TRUE(grayed(SC_MINIMIZE));
}

// Other system commands keep Windows' own handling: minimise really minimises.
TEST_F(Win32ShellTest, OtherSystemCommandsKeepTheirMeaning) {
  ASSERT_NO_FATAL_FAILURE(Open());
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Pump();
  EXPECT_TRUE(IsIconic(hwnd));
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  Pump();
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_TRUE(boxes->Seen().empty());
}

TEST_F(Win32ShellTest, F1ShowsHowToUseTheDialog) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Focus(IDC_RATE);
  // A real key press, through the system's input queue.
  SetForegroundWindow(hwnd);
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = VK_F1;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
  for (int i = 0; i < 50 && boxes->Seen().empty(); ++i) {
    Sleep(10);
    Pump();
  }
  ASSERT_EQ(boxes->Seen().size(), 1u);
  EXPECT_EQ(boxes->Seen()[0].icon, LoadIconW(nullptr, IDI_INFORMATION));
  EXPECT_NE(boxes->Seen()[0].texts.back().find("Connect"), std::string::npos);
  EXPECT_TRUE(IsWindowVisible(hwnd));
}

// Run modally, as the program does: Escape ends the dialog at once, and the
// open switch is closed silently on the way out.
TEST_F(Win32ShellTest, EscapeEndsTheModalDialogAndClosesTheSwitch) {
  bank.Attach();
  dlg = std::make_unique<CHID_PellamDlg>();
  static CHID_PellamDlg* running = nullptr;
  static int step = 0;
  running = dlg.get();
  step = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    HWND main = ui::win32::Window(*running)->Hwnd();
    if (!main) return;
    if (step == 0) {
      SendMessageW(GetDlgItem(main, IDC_CONNECT), BM_CLICK, 0, 0);
    } else if (step == 1) {
      HWND focused = GetFocus() ? GetFocus() : main;
      PostMessageW(focused, WM_KEYDOWN, VK_ESCAPE, 1);
    }
    ++step;
  });
  EXPECT_EQ(dlg->DoModal(), ui::kIdCancel);
  KillTimer(nullptr, timer);
  EXPECT_GE(step, 2);
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_EQ(bank.CallCount(HidOperation::Close), 1);
  EXPECT_EQ(dlg->m_hidDevice, nullptr);
  EXPECT_FALSE(dlg->IsRegisteredForDeviceEvents());
}

// Enter with a good frequency ends the modal dialog with OK.
TEST_F(Win32ShellTest, EnterEndsTheModalDialogWithOk) {
  dlg = std::make_unique<CHID_PellamDlg>();
  static CHID_PellamDlg* running = nullptr;
  running = dlg.get();
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    HWND main = ui::win32::Window(*running)->Hwnd();
    if (!main) return;
    HWND rate = GetDlgItem(main, IDC_RATE);
    SendMessageW(main, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(rate), TRUE);
    PostMessageW(rate, WM_KEYDOWN, VK_RETURN, 1);
  });
  EXPECT_EQ(dlg->DoModal(), ui::kIdOk);
  KillTimer(nullptr, timer);
  EXPECT_EQ(dlg->m_rateHz, 10);
}

}  // namespace
