// The Windows demo: the emulator window beside the main dialog, both on the
// same emulated switches, driven with real input; and tavolix-demo.exe itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/demo/emulator_window_win32.h"
#include "tests/win32/win32_dialog_fixture.h"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
using Part = EmulatorWindow32::Part;

// The fixture's dialog with the demo's start: two switches, then the
// emulator window beside the dialog, on a clock the test sets.
class Win32DemoTest : public Win32DialogTest {
 public:
  int64_t now = 5 * kNsPerSecond;
  std::string first;
  std::string second;
  std::unique_ptr<EmulatorWindow32> emulator;

  void SetUp() override {
    Win32DialogTest::SetUp();
    first = bank.Attach();
    second = bank.Attach();
  }
  void TearDown() override {
    emulator.reset();
    Win32DialogTest::TearDown();
  }

  void OpenBoth() {
    ASSERT_NO_FATAL_FAILURE(Open());
    emulator = std::make_unique<EmulatorWindow32>(bank, [this] { return now; });
    ASSERT_NE(emulator->Hwnd(), nullptr);
    emulator->ShowBeside(hwnd);
    Pump();
  }

  std::string Shown(int index, int part) const {
    return ModalWatcher::WindowText(emulator->Control(index, part));
  }
  EmulatorWindow32::Look LookOf(int index, int part) const {
    return static_cast<EmulatorWindow32::Look>(
        GetWindowLongPtrW(emulator->Control(index, part), GWLP_USERDATA));
  }
  // Which lamp is lit: "J2", "J3", "" for none, "J2+J3" for both.
  std::string Lit(int index) const {
    const bool j2 = LookOf(index, Part::kLampJ2) == EmulatorWindow32::kLit;
    const bool j3 = LookOf(index, Part::kLampJ3) == EmulatorWindow32::kLit;
    return j2 && j3 ? "J2+J3" : j2 ? "J2" : j3 ? "J3" : "";
  }
  // The step cell in force, -1 for none.
  int ActiveCell(int index) const {
    int active = -1;
    for (int i = 0; i < 8; ++i) {
      if (LookOf(index, Part::kStep1 + i) == EmulatorWindow32::kActive) active = i;
    }
    return active;
  }
  std::vector<std::string> Cells(int index) const {
    std::vector<std::string> cells;
    for (int i = 0; i < 8; ++i) cells.push_back(Shown(index, Part::kStep1 + i));
    return cells;
  }
  void Advance(double seconds) {
    now += static_cast<int64_t>(seconds * kNsPerSecond);
    emulator->Refresh();
  }
  POINT Centre(HWND control) const {
    RECT r{};
    GetWindowRect(control, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

TEST_F(Win32DemoTest, StartsWithBothSwitchesListedAndShown) {
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  EXPECT_EQ(ListItems(IDC_DEVICE_LIST), (std::vector<std::string>{first, second}));
  ASSERT_EQ(emulator->SwitchCount(), 2);
  EXPECT_TRUE(IsWindowVisible(emulator->Hwnd()));
  EXPECT_EQ(ModalWatcher::WindowText(emulator->Hwnd()), "Switch emulator");
  // Shown without taking the focus from the dialog.
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  const std::string paths[] = {first, second};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Shown(i, Part::kPath), paths[i]);
    EXPECT_EQ(Shown(i, Part::kPlug), "Unplug &" + std::to_string(i + 1));
    EXPECT_EQ(Shown(i, Part::kState), "stopped, J2 on");
    EXPECT_EQ(Shown(i, Part::kRate), "value 48 = 10.17 Hz");
    EXPECT_EQ(Shown(i, Part::kDuty), "100 %");
    EXPECT_EQ(Lit(i), "J2");
    EXPECT_EQ(ActiveCell(i), -1);
    EXPECT_FALSE(IsWindowVisible(emulator->Control(i, Part::kFast)));
  }
}

// What the dialog sends is what the emulator shows the switch holds, and the
// lamps step through the pattern at the rate the switch derived.
TEST_F(Win32DemoTest, ShowsWhatTheSwitchHoldsAndSteps) {
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  Click(IDC_CONNECT);
  ASSERT_TRUE(HasLook(true));
  // Three steps: J3 J3 J2 (steps 1 and 2 ticked), 25 Hz.
  Focus(IDC_STEP_COUNT);
  Key(VK_HOME);
  Key(VK_DOWN);
  Key(VK_DOWN);
  Click(kStepCheckIds[2]);
  Click(IDC_SET_PATH);
  SetText(IDC_RATE, "25");
  Click(IDC_SET_RATE);
  Click(IDC_ENABLE_SWITCHING);
  ASSERT_TRUE(boxes->Seen().empty());
  emulator->Refresh();

  EXPECT_EQ(Shown(0, Part::kPattern), "01 01 00 FF FF FF FF FF");
  EXPECT_EQ(Shown(0, Part::kRate), "value 19 = 26.07 Hz");
  EXPECT_EQ(Shown(0, Part::kState), "on");
  EXPECT_EQ(Shown(0, Part::kDuty), "33 %");
  EXPECT_EQ(Cells(0), (std::vector<std::string>{"J3", "J3", "J2", "\u2013", "\u2013", "\u2013",
                                                "\u2013", "\u2013"}));
  EXPECT_EQ(LookOf(0, Part::kStep1 + 3), EmulatorWindow32::kOff);
  // The other switch heard nothing.
  EXPECT_EQ(Shown(1, Part::kState), "stopped, J2 on");

  // One step every 1/26.07 s, from the first: J3, J3, J2, J3 ...
  const double step = 1.0 / 26.07;
  const struct {
    double at;
    int cell;
    const char* lit;
  } schedule[] = {{0.5, 0, "J3"}, {1.0, 1, "J3"}, {1.0, 2, "J2"}, {1.0, 0, "J3"}};
  for (const auto& s : schedule) {
    Advance(s.at * step);
    EXPECT_EQ(ActiveCell(0), s.cell);
    EXPECT_EQ(Lit(0), s.lit);
  }
  EXPECT_FALSE(IsWindowVisible(emulator->Control(0, Part::kFast)));

  Click(IDC_RESET_J2);
  emulator->Refresh();
  EXPECT_EQ(Shown(0, Part::kState), "stopped, J2 on");
  EXPECT_EQ(Lit(0), "J2");
  EXPECT_EQ(ActiveCell(0), -1);
}

// Above what a screen can show, the window says so while stepping.
TEST_F(Win32DemoTest, SaysWhenStepsAreTooFastToSee) {
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  Click(IDC_CONNECT);
  SetText(IDC_RATE, "250");
  Click(IDC_SET_RATE);
  Click(IDC_ENABLE_SWITCHING);
  emulator->Refresh();
  EXPECT_EQ(Shown(0, Part::kRate), "value 1 = 499.75 Hz");
  EXPECT_TRUE(IsWindowVisible(emulator->Control(0, Part::kFast)));
  Click(IDC_RESET_J2);
  emulator->Refresh();
  EXPECT_FALSE(IsWindowVisible(emulator->Control(0, Part::kFast)));
}

// A real click on Unplug takes the switch away from the dialog, which
// disconnects from it; Alt+1 plugs it back in and it is listed again.
TEST_F(Win32DemoTest, UnplugAndPlugFromTheEmulatorReachTheDialog) {
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  Click(IDC_CONNECT);
  ASSERT_TRUE(HasLook(true));
  ASSERT_EQ(bank.PathOfHandle(dlg->m_hidDevice), first);

  HWND plug = emulator->Control(0, Part::kPlug);
  ASSERT_EQ(WindowFromPoint(Centre(plug)), plug);
  ASSERT_TRUE(ClickAt(Centre(plug)));
  ASSERT_TRUE(PumpUntil([&] { return !bank.IsAttached(first); }));
  EXPECT_EQ(ListItems(IDC_DEVICE_LIST), std::vector<std::string>{second});
  EXPECT_TRUE(HasLook(false));
  EXPECT_EQ(bank.OpenHandleCount(), 0u);
  EXPECT_EQ(Shown(0, Part::kPlug), "Plug in &1");
  EXPECT_EQ(Shown(0, Part::kState), "unplugged");
  EXPECT_EQ(Lit(0), "");
  EXPECT_TRUE(boxes->Seen().empty());

  // The click left the focus on the button in the emulator window.
  ASSERT_EQ(GetForegroundWindow(), emulator->Hwnd());
  ASSERT_TRUE(TypeKeys({VK_MENU, '1'}));
  ASSERT_TRUE(PumpUntil([&] { return bank.IsAttached(first); }));
  EXPECT_EQ(ListItems(IDC_DEVICE_LIST), (std::vector<std::string>{second, first}));
  EXPECT_EQ(Shown(0, Part::kPlug), "Unplug &1");
  EXPECT_EQ(Shown(0, Part::kState), "stopped, J2 on");
  EXPECT_TRUE(HasLook(false));
}

// Tab walks the paths and buttons of the emulator window while the dialog
// is open, and Space presses the button with the focus.
TEST_F(Win32DemoTest, KeyboardReachesEveryButton) {
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  SetForegroundWindow(emulator->Hwnd());
  SetFocus(emulator->Control(0, Part::kPath));
  Pump();
  const int order[][2] = {{0, Part::kPlug}, {1, Part::kPath}, {1, Part::kPlug}, {0, Part::kPath}};
  for (const auto& [index, part] : order) {
    ASSERT_TRUE(TypeKeys({VK_TAB}));
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == emulator->Control(index, part); }))
        << "switch " << index + 1 << ", part " << part;
  }
  ASSERT_TRUE(TypeKeys({VK_SHIFT, VK_TAB}));
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == emulator->Control(1, Part::kPlug); }));
  ASSERT_TRUE(TypeKeys({VK_SPACE}));
  ASSERT_TRUE(PumpUntil([&] { return !bank.IsAttached(second); }));
  EXPECT_EQ(ListItems(IDC_DEVICE_LIST), std::vector<std::string>{first});
}

// tavolix-demo.exe as it ships: its dialog lists both switches, its emulator
// window unplugs one, and closing the dialog ends the program.
TEST(Win32DemoProgramTest, RunsTheDialogBesideTheEmulator) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program(self);
  program.resize(program.find_last_of(L"\\/") + 1);
  program += TAVOLIX_DEMO_EXE_FROM_TESTS;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + program + L"\"";
  ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process))
      << "cannot start " << ui::win32::Utf8(program);

  struct Found {
    DWORD pid;
    HWND dialog = nullptr;
    HWND emulator = nullptr;
  } found{process.dwProcessId};
  for (int i = 0; i < 500 && !(found.dialog && found.emulator); ++i) {
    Sleep(20);
    EnumWindows(
        [](HWND w, LPARAM p) {
          auto* f = reinterpret_cast<Found*>(p);
          DWORD pid = 0;
          GetWindowThreadProcessId(w, &pid);
          wchar_t cls[64] = {};
          GetClassNameW(w, cls, 64);
          if (pid != f->pid || !IsWindowVisible(w)) return TRUE;
          if (std::wstring(cls) == L"#32770") f->dialog = w;
          if (std::wstring(cls) == L"TavolixSwitchEmulator") f->emulator = w;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
  }
  EXPECT_NE(found.dialog, nullptr);
  EXPECT_NE(found.emulator, nullptr);
  if (found.dialog && found.emulator) {
    // Side by side on wine's 1024 x 768 desktop, both whole on it.
    RECT dialog{};
    RECT window{};
    RECT overlap{};
    GetWindowRect(found.dialog, &dialog);
    GetWindowRect(found.emulator, &window);
    EXPECT_FALSE(IntersectRect(&overlap, &dialog, &window));
    EXPECT_GE(std::min(dialog.left, window.left), 0);
    EXPECT_LE(std::max(dialog.right, window.right), GetSystemMetrics(SM_CXSCREEN));
    HWND list = GetDlgItem(found.dialog, IDC_DEVICE_LIST);
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    HWND plug = GetDlgItem(found.emulator, EmulatorWindow32::ControlId(1, Part::kPlug));
    EXPECT_EQ(ModalWatcher::WindowText(plug), "Unplug &2");
    SendMessageW(plug, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(ModalWatcher::WindowText(plug), "Plug in &2");
    PostMessageW(found.dialog, WM_CLOSE, 0, 0);
  }
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
  if (code == STILL_ACTIVE) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace
