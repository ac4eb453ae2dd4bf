// The main dialog as a native Win32 window on emulated switches, driven the
// way the system drives it: clicks by BM_CLICK, text by WM_SETTEXT, keys
// posted to the control with the focus and taken through the dialog
// manager's own keyboard handling. Every modal box it opens (messages, the
// About box) is recorded and answered with a click on its OK button.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/win32/dialog_template_win32.h"
#include "ui/win32/dialog_window_win32.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "dialog/hid_pellam_dlg.h"
#include "res/resource.h"

// A modal window that opened while the watcher lived.
struct SeenBox {
  std::string caption;
  std::vector<std::string> texts;  // its static texts, in order
  HICON icon = nullptr;            // the icon it shows, if any
  HWND owner = nullptr;
};

// Records and answers modal boxes from inside their own message loop: a
// thread timer runs while any loop of this thread dispatches messages.
class ModalWatcher {
 public:
  explicit ModalWatcher(HWND main) : main_(main) {
    active_ = this;
    timer_ = SetTimer(nullptr, 0, 10, &Tick);
  }
  ~ModalWatcher() {
    KillTimer(nullptr, timer_);
    active_ = nullptr;
  }
  const std::vector<SeenBox>& Seen() const { return seen_; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const SeenBox& b : seen_) texts.push_back(b.texts.empty() ? "" : b.texts.back());
    return texts;
  }
  void Clear() { seen_.clear(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (active_) EnumThreadWindows(GetCurrentThreadId(), &Visit, reinterpret_cast<LPARAM>(active_));
  }
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM self) {
    auto* watcher = reinterpret_cast<ModalWatcher*>(self);
    wchar_t cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    if (hwnd == watcher->main_ || std::wstring(cls) != L"#32770" || !IsWindowVisible(hwnd))
      return TRUE;
    SeenBox box;
    box.caption = WindowText(hwnd);
    box.owner = GetWindow(hwnd, GW_OWNER);
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      GetClassNameW(c, cls, 32);
      if (_wcsicmp(cls, L"Static") != 0) continue;
      if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        box.icon = reinterpret_cast<HICON>(SendMessageW(c, STM_GETICON, 0, 0));
      } else if (const std::string text = WindowText(c); !text.empty()) {
        box.texts.push_back(text);
      }
    }
    watcher->seen_.push_back(box);
    if (HWND ok = GetDlgItem(hwnd, IDOK)) {
      SendMessageW(ok, BM_CLICK, 0, 0);
    } else {
      SendMessageW(hwnd, WM_CLOSE, 0, 0);
    }
    return TRUE;
  }

 public:
  static std::string WindowText(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return ui::win32::Utf8(text);
  }

 private:
  static inline ModalWatcher* active_ = nullptr;
  HWND main_;
  UINT_PTR timer_ = 0;
  std::vector<SeenBox> seen_;
};

// Real input through the system's input queue, to the foreground window.
// Presses the keys in order and releases them in reverse: {VK_SHIFT, VK_F10}.
inline bool TypeKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> input;
  for (WORD vk : keys) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    input.push_back(in);
  }
  for (auto it = keys.end(); it != keys.begin();) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = *--it;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    input.push_back(in);
  }
  const auto n = static_cast<UINT>(input.size());
  return SendInput(n, input.data(), sizeof(INPUT)) == n;
}

// A mouse click (left or right button) at a point of the screen. Each event
// carries the point: wine may otherwise give the buttons an older place.
inline bool ClickAt(POINT at, bool right = false) {
  const int w = GetSystemMetrics(SM_CXSCREEN);
  const int h = GetSystemMetrics(SM_CYSCREEN);
  const DWORD buttons[] = {0u, right ? DWORD{MOUSEEVENTF_RIGHTDOWN} : DWORD{MOUSEEVENTF_LEFTDOWN},
                           right ? DWORD{MOUSEEVENTF_RIGHTUP} : DWORD{MOUSEEVENTF_LEFTUP}};
  for (DWORD button : buttons) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Absolute positions run from 0 to 65535 across the screen.
    in.mi.dx = static_cast<LONG>((at.x * 65536 + w - 1) / w);
    in.mi.dy = static_cast<LONG>((at.y * 65536 + h - 1) / h);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | button;
    if (SendInput(1, &in, sizeof(INPUT)) != 1) return false;
  }
  return true;
}

// Waits inside any message loop of this thread (a menu's own too) for a
// popup menu to show, records where it is and its items, then answers it
// with keys typed one after the other through the system's input: Escape
// closes it, Up and Enter choose its last entry.
class MenuWatcher {
 public:
  explicit MenuWatcher(std::vector<WORD> answer) : answer_(std::move(answer)) {
    active_ = this;
    timer_ = SetTimer(nullptr, 0, 10, &Tick);
  }
  ~MenuWatcher() {
    KillTimer(nullptr, timer_);
    active_ = nullptr;
  }
  bool Opened() const { return opened_; }
  POINT TopLeft() const { return {where_.left, where_.top}; }
  const std::vector<std::string>& Items() const { return items_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!active_ || active_->opened_) return;
    EnumThreadWindows(GetCurrentThreadId(), &Visit, reinterpret_cast<LPARAM>(active_));
  }
  static BOOL CALLBACK Visit(HWND hwnd, LPARAM self) {
    auto* watcher = reinterpret_cast<MenuWatcher*>(self);
    wchar_t cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    if (std::wstring(cls) != L"#32768" || !IsWindowVisible(hwnd)) return TRUE;
    watcher->opened_ = true;
    GetWindowRect(hwnd, &watcher->where_);
    constexpr UINT kGetMenu = 0x01E1;  // MN_GETHMENU
    auto* menu = reinterpret_cast<HMENU>(SendMessageW(hwnd, kGetMenu, 0, 0));
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
      wchar_t text[128] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
      watcher->items_.push_back(ui::win32::Utf8(text));
    }
    for (WORD key : watcher->answer_) TypeKeys({key});
    return FALSE;
  }

  static inline MenuWatcher* active_ = nullptr;
  std::vector<WORD> answer_;
  UINT_PTR timer_ = 0;
  bool opened_ = false;
  RECT where_{};
  std::vector<std::string> items_;
};

class Win32DialogTest : public ::testing::Test {
 public:
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  std::unique_ptr<CHID_PellamDlg> dlg;
  std::unique_ptr<ModalWatcher> boxes;
  HWND hwnd = nullptr;

  void SetUp() override { bank.Reset(); }
  void TearDown() override {
    boxes.reset();
    dlg.reset();
    Pump();
    bank.Reset();
  }

  // Functions here that check with ASSERT_* end only themselves when a check fails:
  // callers wrap them in ASSERT_NO_FATAL_FAILURE so that the test ends too.

  // Creates the dialog (modeless) and lets it settle.
  void Open() {
    dlg = std::make_unique<CHID_PellamDlg>();
    dlg->Create();
    hwnd = ui::win32::Window(*dlg)->Hwnd();
    ASSERT_NE(hwnd, nullptr);
    boxes = std::make_unique<ModalWatcher>(hwnd);
    Pump();
  }

  // One switch attached and connected with a click; the report log emptied.
  void OpenConnected() {
    path = bank.Attach();
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(IDC_CONNECT);
    ASSERT_TRUE(IsChecked(IDC_CONNECT));
    ASSERT_EQ(bank.OpenHandleCount(), 1u);
    bank.ClearLog();
  }

  // Runs what is waiting, through the dialog manager as a dialog's loop does.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (hwnd && IsWindow(hwnd) && IsDialogMessageW(hwnd, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // Pumps until `done` holds, for up to about two seconds; the last answer.
  template <class Done>
  bool PumpUntil(Done done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      Sleep(10);
      Pump();
    }
    return done();
  }

  HWND Item(int id) const { return GetDlgItem(hwnd, id); }
  void Click(int id) {
    SendMessageW(Item(id), BM_CLICK, 0, 0);
    Pump();
  }
  void SetText(int id, const std::string& text) {
    SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ui::win32::Wide(text).c_str()));
  }
  std::string Text(int id) const { return ModalWatcher::WindowText(Item(id)); }
  bool IsChecked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool IsEnabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  bool IsShown(int id) const { return (GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }

  // Focus as the dialog manager moves it.
  void Focus(int id) {
    SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
    Pump();
  }
  // A key pressed and released on the control that has the focus.
  void Key(UINT vk) {
    HWND target = GetFocus() ? GetFocus() : hwnd;
    const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, vk, static_cast<LPARAM>(1 | (scan << 16)));
    PostMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
    Pump();
  }

  // Items of a list and its selection.
  std::vector<std::string> ListItems(int id) const {
    std::vector<std::string> items;
    const auto n = static_cast<int>(SendMessageW(Item(id), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) items.push_back(ListText(id, i));
    return items;
  }
  std::string ListText(int id, int index) const {
    wchar_t text[512] = {};
    SendMessageW(Item(id), CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text));
    return ui::win32::Utf8(text);
  }
  int Selection(int id) const {
    return static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0));
  }

  // Every part of the connected (or disconnected) look, naming the first
  // part that differs.
  ::testing::AssertionResult HasLook(bool connected) const {
    const char* look = connected ? "connected" : "disconnected";
    if (IsChecked(IDC_CONNECT) != connected)
      return ::testing::AssertionFailure() << look << ": Connect check state";
    const std::string text = connected ? "&Disconnect" : "&Connect";
    if (Text(IDC_CONNECT) != text)
      return ::testing::AssertionFailure() << look << ": Connect text is " << Text(IDC_CONNECT);
    if (IsEnabled(IDC_DEVICE_LIST) == connected)
      return ::testing::AssertionFailure() << look << ": device list enabled state";
    for (int id : {IDC_PATH_MODE, IDC_CALC_DUTY, IDC_SET_PATH, IDC_SET_RATE, IDC_ENABLE_SWITCHING,
                   IDC_RESET_J2}) {
      if (IsEnabled(id) != connected)
        return ::testing::AssertionFailure() << look << ": command button " << id;
    }
    return ::testing::AssertionSuccess();
  }

  // Bytes of every output report the library was given, in order.
  std::vector<std::vector<uint8_t>> OutputReports() const {
    std::vector<std::vector<uint8_t>> reports;
    for (const ReportRecord& r : bank.Log())
      if (r.direction == ReportRecord::Direction::Output) reports.push_back(r.bytes);
    return reports;
  }

  std::string path;  // the connected switch
};
