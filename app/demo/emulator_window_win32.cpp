/*
 * Win32 counterpart of the Qt emulator window, built from child controls laid out in 96-dpi pixels
 * scaled to the screen's dpi. Lamps and step cells are owner-drawn: each one's look is stored in
 * its own GWLP_USERDATA, and Paint reads it back. The window's GWLP_USERDATA holds the object for
 * Proc. Refresh runs on WM_TIMER, on bank events for a known path and after plug clicks, sharing
 * SwitchStepping with the Qt window. A thread message hook gives the window dialog keyboard
 * navigation inside any message loop.
 */
#include "app/demo/emulator_window_win32.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ui/win32/dialog_template_win32.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "res/resource.h"

namespace {

// IsEmulatorWindow recognises the window by this class name.
constexpr wchar_t kClassName[] = L"TavolixSwitchEmulator";
constexpr UINT_PTR kRefreshTimer = 1;
constexpr int kSteps = 8;
// The height is converted to pixels with the screen dpi in the constructor.
constexpr int kFontPoints = 8;  // the main dialog's font and size

struct Colours {
  COLORREF background;
  COLORREF text;
};
// Lamps: J2 green, J3 amber, off grey. Step cells: the one in force blue,
// in use light, not in use grey. The same colours as the Qt window's.
constexpr Colours kLampOffColours{RGB(0xe4, 0xe4, 0xe4), RGB(0x9a, 0x9a, 0x9a)};
constexpr Colours kLampJ2Colours{RGB(0x3a, 0xa6, 0x55), RGB(0xff, 0xff, 0xff)};
constexpr Colours kLampJ3Colours{RGB(0xe5, 0x9a, 0x2f), RGB(0xff, 0xff, 0xff)};
constexpr Colours kCellOff{RGB(0xec, 0xec, 0xec), RGB(0xaa, 0xaa, 0xaa)};
constexpr Colours kCellInUse{RGB(0xf7, 0xf7, 0xf7), RGB(0x22, 0x22, 0x22)};
constexpr Colours kCellActive{RGB(0x2f, 0x6f, 0xe0), RGB(0xff, 0xff, 0xff)};

// Compares against up to 63 characters of the class name.
bool IsEmulatorWindow(HWND hwnd) {
  wchar_t cls[64] = {};
  return hwnd && GetClassNameW(hwnd, cls, 64) && std::wstring_view(cls) == kClassName;
}

// Skips unchanged texts, so a steady view causes no repaints.
void SetText(HWND control, const std::wstring& text) {
  wchar_t now[128] = {};
  GetWindowTextW(control, now, 128);
  if (text == now) return;
  SetWindowTextW(control, text.c_str());
  InvalidateRect(control, nullptr, TRUE);  // an owner-drawn cell too
}

// The look lives in the control's own GWLP_USERDATA, separate from the main window's, which holds
// the object pointer.
void SetLook(HWND control, EmulatorWindow32::Look look) {
  if (GetWindowLongPtrW(control, GWLP_USERDATA) == look) return;
  SetWindowLongPtrW(control, GWLP_USERDATA, look);
  InvalidateRect(control, nullptr, TRUE);
}

void SetShown(HWND control, bool shown) {
  // SW_SHOWNA shows the line without taking activation from the dialog.
  if ((IsWindowVisible(control) != FALSE) != shown)
    ShowWindow(control, shown ? SW_SHOWNA : SW_HIDE);
}

}  // namespace

// One switch: its path, its group's controls and its stepping over time.
struct EmulatorWindow32::SwitchView {
  std::string path;
  int index = 0;
  HWND plug = nullptr;
  // Indexed by part constant, so kFast must be the highest part stored here.
  std::array<HWND, kFast + 1> parts{};
  std::array<HWND, kSteps> cells{};
  SwitchStepping stepping;
};

EmulatorWindow32::EmulatorWindow32(EmulatedSwitchBank& bank, Clock clock)
    : bank_(bank), clock_(std::move(clock)) {
  // Default clock: steady_clock, which is monotonic, in nanoseconds.
  if (!clock_) {
    clock_ = [] {
      return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
    };
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The class is registered once per process; a second window reuses the registration.
  if (!GetClassInfoExW(instance, kClassName, &wc)) {
    wc.lpfnWndProc = &Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one is how a class background names a system brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
  }
  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // `this` travels as the create parameter so Proc can bind it at WM_NCCREATE.
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"Switch emulator", kStyle,
                          CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, this);
  // With no window, no controls, listener, hook or timer are set up.
  if (!hwnd_) return;

  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A negative height asks for the character height in pixels: 8 points at 96 dpi gives MulDiv(8,
  // 96, 72) = 11.
  font_ = CreateFontW(-MulDiv(kFontPoints, dpi_, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");

  AddControl(L"Static",
             L"Emulated switches: plug them in and out, and watch what each one does with what "
             L"the program sends.",
             0, 10, 8, 460, 28, -1);
  int top = 42;
  int index = 0;
  for (const std::string& path : bank_.AttachedPaths()) {
    auto view = std::make_unique<SwitchView>();
    view->path = path;
    view->index = index++;
    // BuildGroup returns the group's bottom; 8 pixels separate the groups.
    top = BuildGroup(*view, view->index, top) + 8;
    switches_.push_back(std::move(view));
  }
  // Client size in 96-dpi pixels scaled to the screen: at 120 dpi, 480 becomes 600.
  // AdjustWindowRectEx then adds caption and borders.
  RECT frame{0, 0, MulDiv(480, dpi_, 96), MulDiv(top, dpi_, 96)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_CONTROLPARENT);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // Plugging and unplugging show at once, whoever did it.
  listenerId_ = bank_.AddListener([this](bool, const std::string& path) {
    for (const auto& view : switches_) {
      if (view->path == path) Refresh();
    }
  });
  // Tab, Shift+Tab and mnemonics, whichever loop is running (the main
  // dialog's modal one does this only for its own window).
  hook_ = SetWindowsHookExW(WH_GETMESSAGE, &KeyboardHook, nullptr, GetCurrentThreadId());
  // The timer sends WM_TIMER to this window, handled in OnMessage.
  SetTimer(hwnd_, kRefreshTimer, kRefreshMs, nullptr);
  Refresh();
}

EmulatorWindow32::~EmulatorWindow32() {
  bank_.RemoveListener(listenerId_);
  // The window and its controls are destroyed before the font they use is deleted.
  if (hook_) UnhookWindowsHookEx(hook_);
  if (hwnd_) DestroyWindow(hwnd_);
  if (font_) DeleteObject(font_);
}

HWND EmulatorWindow32::AddControl(const wchar_t* cls, const wchar_t* text, DWORD style, int x,
                                  int y, int w, int h, int id) {
  // Converts 96-dpi layout pixels to the screen's: at 144 dpi, 460 becomes 690.
  const auto px = [this](int n) { return MulDiv(n, dpi_, 96); };
  HWND control = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, px(x), px(y), px(w),
                                 px(h), hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  // FALSE because the controls are only now being created; nothing has been drawn yet.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

// A group box with the switch's controls, from `top` down; returns its bottom.
int EmulatorWindow32::BuildGroup(SwitchView& view, int index, int top) {
  // Paint undoes these ids by subtracting ControlId(0, 0) and taking the remainder modulo 100.
  const auto id = [index](int part) { return ControlId(index, part); };
  const std::wstring title = L"Switch " + std::to_wstring(index + 1);
  // WS_GROUP starts a new tab and arrow-key group for each switch.
  AddControl(L"Button", title.c_str(), BS_GROUPBOX | WS_GROUP, 10, top, 460, 136, -1);

  int y = top + 20;
  view.parts[kPath] = AddControl(L"Edit", ui::win32::Wide(view.path).c_str(),
                                 ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP,
                                 20, y, 330, 22, id(kPath));
  // The caption is filled in by RefreshSwitch, which knows whether the switch is plugged.
  view.plug = view.parts[kPlug] =
      AddControl(L"Button", L"", BS_PUSHBUTTON | WS_TABSTOP, 360, y - 1, 100, 24, id(kPlug));

  y += 32;
  for (int part : {kLampJ2, kLampJ3}) {
    const int x = part == kLampJ2 ? 20 : 66;
    view.parts[static_cast<size_t>(part)] = AddControl(L"Static", part == kLampJ2 ? L"J2" : L"J3",
                                                       SS_OWNERDRAW, x, y, 40, 28, id(part));
  }
  AddControl(L"Static", L"Steps:", 0, 124, y + 7, 40, 16, -1);
  for (int i = 0; i < kSteps; ++i) {
    // Cells sit 32 apart from 166; the eighth ends at 418, inside the 460-wide group.
    view.cells[static_cast<size_t>(i)] =
        AddControl(L"Static", L"", SS_OWNERDRAW, 166 + i * 32, y + 3, 28, 22, id(kStep1 + i));
  }

  // Two facts a row: label, value, label, value.
  y += 38;
  const struct {
    const wchar_t* label;
    int part;
  } facts[] = {{L"Switching:", kState},
               {L"Rate:", kRate},
               {L"Pattern:", kPattern},
               {L"J2 duty cycle:", kDuty}};
  for (size_t i = 0; i < std::size(facts); ++i) {
    // Even facts go left at 20, odd ones right at 250. "Pattern:" (i = 2) starts the second row at
    // y + 20.
    const int x = i % 2 == 0 ? 20 : 250;
    const int row = y + static_cast<int>(i / 2) * 20;
    AddControl(L"Static", facts[i].label, 0, x, row, 76, 16, -1);
    view.parts[static_cast<size_t>(facts[i].part)] =
        AddControl(L"Static", L"", SS_NOPREFIX, x + 78, row, 140, 16, id(facts[i].part));
  }
  y += 40;
  view.parts[kFast] =
      AddControl(L"Static",
                 L"Faster than the screen can show: still stepping, some steps fall between "
                 L"frames",
                 0, 20, y, 440, 16, id(kFast));
  ShowWindow(view.parts[kFast], SW_HIDE);
  // The group's height is fixed, so every switch takes 136 pixels whatever it shows.
  return top + 136;
}

// Unlike the Qt window, this never moves the dialog; the caller does that beforehand.
void EmulatorWindow32::ShowBeside(HWND main) {
  if (main && IsWindowVisible(main)) {
    RECT dialog{};
    GetWindowRect(main, &dialog);
    RECT self{};
    GetWindowRect(hwnd_, &self);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT& room = info.rcWork;
    int x = 0;
    int y = 0;
    PlaceBeside({dialog.left, dialog.top, dialog.right - dialog.left, dialog.bottom - dialog.top},
                self.right - self.left, self.bottom - self.top,
                {room.left, room.top, room.right - room.left, room.bottom - room.top}, x, y);
    // SWP_NOACTIVATE keeps the focus in the main dialog.
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  Refresh();
}

// Unplugging and plugging back go through the bank, which raises the same
// device events a real switch does.
void EmulatorWindow32::TogglePlug(SwitchView& view) {
  if (bank_.IsAttached(view.path)) {
    bank_.Detach(view.path);
  } else {
    bank_.Attach(view.path);
  }
  Refresh();
}

void EmulatorWindow32::Refresh() {
  // One clock reading for every switch, so all groups show the same moment.
  const int64_t now = clock_();
  for (const auto& view : switches_) RefreshSwitch(*view, now);
}

void EmulatorWindow32::RefreshSwitch(SwitchView& view, int64_t now) {
  const bool attached = bank_.IsAttached(view.path);
  const std::wstring number = std::to_wstring(view.index + 1);
  // "&" plus the switch number makes the digit the button's mnemonic, served through the keyboard
  // hook.
  SetText(view.plug, (attached ? L"Unplug &" : L"Plug in &") + number);

  // An unplugged switch has no power: lamps off, nothing held.
  const SwitchPanelView shown =
      view.stepping.Update(attached ? bank_.State(view.path) : std::nullopt, now);
  SetLook(view.parts[kLampJ2], shown.lampJ2 ? kLit : kOff);
  SetLook(view.parts[kLampJ3], shown.lampJ3 ? kLit : kOff);
  for (size_t i = 0; i < kSteps; ++i) {
    const bool active = static_cast<int>(i) == shown.activeStep;
    // In force beats in use, which beats off.
    SetLook(view.cells[i], active ? kActive : shown.inUse[i] ? kInUse : kOff);
    SetText(view.cells[i], ui::win32::Wide(shown.cells[i]));
  }
  SetText(view.parts[kState], ui::win32::Wide(shown.state));
  SetText(view.parts[kPattern], ui::win32::Wide(shown.pattern));
  SetText(view.parts[kRate], ui::win32::Wide(shown.rate));
  SetText(view.parts[kDuty], ui::win32::Wide(shown.duty));
  SetShown(view.parts[kFast], shown.fast);
}

// Lamps and step cells draw themselves: their colours from their look,
// their text centred, a frame around.
bool EmulatorWindow32::Paint(const DRAWITEMSTRUCT& item) {
  // Recovers the part from the control id, whatever switch it belongs to.
  const int part = (static_cast<int>(item.CtlID) - ControlId(0, 0)) % 100;
  const auto look = static_cast<Look>(GetWindowLongPtrW(item.hwndItem, GWLP_USERDATA));
  Colours colours{};
  if (part == kLampJ2 || part == kLampJ3) {
    // A lit lamp takes its colour from its part; every other look is off grey.
    colours = look != kLit ? kLampOffColours : part == kLampJ2 ? kLampJ2Colours : kLampJ3Colours;
  } else if (part >= kStep1 && part < kStep1 + kSteps) {
    colours = look == kActive ? kCellActive : look == kInUse ? kCellInUse : kCellOff;
  } else {
    // Not a lamp or cell: returning false leaves the message to DefWindowProc.
    return false;
  }
  HDC dc = item.hDC;
  RECT rc = item.rcItem;
  HBRUSH fill = CreateSolidBrush(colours.background);
  FillRect(dc, &rc, fill);
  DeleteObject(fill);
  // Blue frame only for the step in force; lamps and the other cells get grey.
  HBRUSH frame = CreateSolidBrush(look == kActive ? RGB(0x1d, 0x4f, 0xb8) : RGB(0x99, 0x99, 0x99));
  FrameRect(dc, &rc, frame);
  DeleteObject(frame);
  wchar_t text[16] = {};
  // Up to 15 characters are read.
  GetWindowTextW(item.hwndItem, text, 16);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colours.text);
  // The old font is put back after drawing, as GDI expects for a DC that is not ours.
  HGDIOBJ old = SelectObject(dc, font_);
  DrawTextW(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  return true;
}

LRESULT CALLBACK EmulatorWindow32::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_NCCREATE carries the create parameter; messages before it find no object and go to
  // DefWindowProc.
  if (msg == WM_NCCREATE) {
    auto* self =
        static_cast<EmulatorWindow32*>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<EmulatorWindow32*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCDESTROY) {
    // Unbinding at the last message keeps later calls from reaching the object. Clearing hwnd_
    // stops the destructor destroying the window a second time.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (self) self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self ? self->OnMessage(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT EmulatorWindow32::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      // The button is found by the control handle in lp rather than by its id.
      if (HIWORD(wp) == BN_CLICKED) {
        for (const auto& view : switches_) {
          if (reinterpret_cast<HWND>(lp) == view->plug) {
            TogglePlug(*view);
            return 0;
          }
        }
      }
      break;
    case WM_DRAWITEM:
      // TRUE tells Windows the item was drawn.
      if (Paint(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp))) return TRUE;
      break;
    case WM_TIMER:
      if (wp == kRefreshTimer) {
        Refresh();
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closing hides the window; closing the main dialog ends the demo.
      ShowWindow(hwnd_, SW_HIDE);
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT CALLBACK EmulatorWindow32::KeyboardHook(int code, WPARAM wp, LPARAM lp) {
  auto* msg = reinterpret_cast<MSG*>(lp);
  // Only messages being removed are handled, so a message merely peeked at is not processed twice.
  if (code == HC_ACTION && wp == PM_REMOVE && msg->hwnd && msg->message >= WM_KEYFIRST &&
      msg->message <= WM_KEYLAST) {
    HWND root = GetAncestor(msg->hwnd, GA_ROOT);
    // A message IsDialogMessage handled becomes WM_NULL, so the running loop dispatches nothing
    // more for it.
    if (IsEmulatorWindow(root) && IsDialogMessageW(root, msg)) msg->message = WM_NULL;
  }
  // Every message goes on to the next hook, handled or not.
  return CallNextHookEx(nullptr, code, wp, lp);
}
