// The main dialog as the Windows dialog manager builds it from the in-memory
// template: every control's class, number, text, style bits and place in
// dialog units, in template order (which is the tab order), the window's
// caption, size, frame and font, and the system menu.
#include <cwctype>
#include <set>

#include "tests/support/main_dialog_expectations.h"
#include "tests/win32/win32_dialog_fixture.h"

namespace {

using main_dialog::ExpectedControl;
using main_dialog::kControls;
using ui::ControlKind;

// Window class of each kind.
const char* ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::ComboBox: return "ComboBox";
    case ControlKind::Edit: return "Edit";
    case ControlKind::Static:
    case ControlKind::Icon: return "Static";
    default: return "Button";
  }
}

// The controls that start a group besides the statics and group boxes.
const std::set<int> kGroupStarts = {IDC_CONNECT,         IDC_PATH_MODE, IDC_SET_PATH,
                                    IDC_STEP_CHECK_1,    IDC_SET_RATE,  IDC_CALC_DUTY,
                                    IDC_ENABLE_SWITCHING};

// Style bits each row must carry.
DWORD ExpectedStyle(const ExpectedControl& e) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  if (e.tabStop) style |= WS_TABSTOP;
  const bool groupStart = e.kind == ControlKind::Static || e.kind == ControlKind::GroupBox ||
                          kGroupStarts.count(e.number) > 0;
  if (groupStart) style |= WS_GROUP;
  switch (e.kind) {
    case ControlKind::GroupBox: return style | BS_GROUPBOX;
    // The scroll bar belongs to the dropped-down list; the combo box hands it on.
    case ControlKind::ComboBox: return style | CBS_DROPDOWNLIST;
    case ControlKind::PushLikeCheckBox: return style | BS_CHECKBOX | BS_PUSHLIKE;
    // Windows gives the checked radio button of a group the tab stop.
    case ControlKind::RadioButton: return style | BS_AUTORADIOBUTTON | WS_TABSTOP;
    case ControlKind::CheckBox: return style | BS_AUTOCHECKBOX;
    case ControlKind::PushButton: return style | BS_PUSHBUTTON;
    case ControlKind::Static: return style | SS_LEFT;
    case ControlKind::Edit:
      return style | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER |
             (e.number == IDC_RATE ? ES_NUMBER : ES_READONLY);
    default: return style;
  }
}

// Style bits that say what a control is; the dialog manager and the
// controls may add others of their own (WS_CLIPSIBLINGS and the like).
constexpr DWORD kCompared =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_BORDER | WS_VSCROLL | 0xFFFF;

// Dialog units to pixels as the dialog manager places a control: origin
// and size are converted each on its own.
RECT DialogRect(HWND dlg, int x, int y, int w, int h) {
  RECT r{x, y, w, h};
  MapDialogRect(dlg, &r);
  return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

// A control's rectangle in the dialog's client coordinates.
RECT PlaceOf(HWND dlg, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string ClassName(HWND hwnd) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  return ui::win32::Utf8(cls);
}

bool SameClass(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

class Win32TemplateTest : public Win32DialogTest {};

TEST_F(Win32TemplateTest, ControlsMatchTheTableInOrder) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<HWND> children;
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  ASSERT_EQ(children.size(), std::size(kControls));
  for (size_t i = 0; i < children.size(); ++i) {
    const ExpectedControl& e = kControls[i];
    HWND c = children[i];
    SCOPED_TRACE(testing::Message()
                 << "control #" << i + 1 << " " << e.name << " \"" << e.text << "\"");
    EXPECT_TRUE(SameClass(ClassName(c), ClassOf(e.kind))) << ClassName(c);
    const int number = GetDlgCtrlID(c);
    EXPECT_EQ(number, e.number < 0 ? 0xFFFF : e.number);
    // Lists and edit fields show what the data exchange wrote (the defaults test).
    if (e.kind != ControlKind::ComboBox && e.kind != ControlKind::Edit) {
      EXPECT_EQ(ModalWatcher::WindowText(c), e.text);
    }
    DWORD style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
    // The dialog manager draws an edit field's border as a sunken client edge.
    if (e.kind == ControlKind::Edit && (GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) {
      style |= WS_BORDER;
    }
    EXPECT_EQ(style & kCompared, ExpectedStyle(e) & kCompared)
        << std::hex << "style " << style << " expected " << ExpectedStyle(e);

    const RECT expected = DialogRect(hwnd, e.x, e.y, e.w, e.h);
    const RECT place = PlaceOf(hwnd, c);
    EXPECT_EQ(place.left, expected.left);
    EXPECT_EQ(place.top, expected.top);
    EXPECT_EQ(place.right, expected.right);
    if (e.kind == ControlKind::ComboBox) {
      // The template gives the dropped-down height; closed, the box is lower.
      EXPECT_GT(place.bottom, place.top);
      EXPECT_LE(place.bottom, expected.bottom);
    } else {
      EXPECT_EQ(place.bottom, expected.bottom);
    }
  }
}

// Tab visits the enabled tab stops in template order, and Shift+Tab goes back.
struct TabWalkCase {
  const char* label;
  bool connected;
  const std::vector<int>* order;
};

void PrintTo(const TabWalkCase& c, std::ostream* os) { *os << c.label; }

class Win32TabWalkTest : public Win32TemplateTest,
                         public ::testing::WithParamInterface<TabWalkCase> {};

TEST_P(Win32TabWalkTest, TabAndShiftTabVisitTabStopsInOrder) {
  const TabWalkCase& c = GetParam();
  if (c.connected) {
    ASSERT_NO_FATAL_FAILURE(OpenConnected());
  } else {
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  const std::vector<int>& order = *c.order;
  Focus(order.front());
  for (size_t i = 1; i <= order.size(); ++i) {
    Key(VK_TAB);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), order[i % order.size()]) << "after Tab " << i;
  }
  for (size_t i = order.size(); i-- > 0;) {
    // Shift+Tab: the dialog manager reads the shift state from the keyboard.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    Key(VK_TAB);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), order[i]) << "after Shift+Tab to #" << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, Win32TabWalkTest,
    ::testing::Values(
        // No switch: the command buttons are disabled and skipped.
        TabWalkCase{"Disconnected", false, &main_dialog::kTabOrderDisconnected},
        // Connected: the device list is disabled, the command buttons take their turns.
        TabWalkCase{"Connected", true, &main_dialog::kTabOrderConnectedWindows}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(Win32TemplateTest, StepCountHoldsOneToEight) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(ListItems(IDC_STEP_COUNT),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
}

TEST_F(Win32TemplateTest, CaptionSizeFrameAndFont) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(ModalWatcher::WindowText(hwnd), main_dialog::kCaption);
  RECT client{};
  GetClientRect(hwnd, &client);
  const RECT size = DialogRect(hwnd, 0, 0, main_dialog::kWidth, main_dialog::kHeight);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  for (DWORD bit : {DWORD{WS_POPUP}, DWORD{WS_CAPTION}, DWORD{WS_SYSMENU}, DWORD{WS_MINIMIZEBOX},
                    DWORD{DS_MODALFRAME}})
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
  EXPECT_EQ(style & WS_THICKFRAME, 0u);
  EXPECT_NE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

  auto* font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW lf{};
  ASSERT_GT(GetObjectW(font, sizeof lf, &lf), 0);
  EXPECT_EQ(std::wstring(lf.lfFaceName), L"MS Shell Dlg");
  HDC dc = GetDC(hwnd);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(hwnd, dc);
  EXPECT_EQ(lf.lfHeight, -MulDiv(8, dpi, 72));
}

TEST_F(Win32TemplateTest, SystemMenuEndsWithSeparatorAndAbout) {
  ASSERT_NO_FATAL_FAILURE(Open());
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  ASSERT_NE(menu, nullptr);
  const int n = GetMenuItemCount(menu);
  ASSERT_GE(n, 2);
  MENUITEMINFOW separator{};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(n - 2), TRUE, &separator));
  EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);
  EXPECT_EQ(GetMenuItemID(menu, n - 1), IDM_ABOUT);
  wchar_t text[64] = {};
  GetMenuStringW(menu, static_cast<UINT>(n - 1), text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(text), L"&About Orvane Quenmar");
  // The window's own entries stay: close among them.
  EXPECT_NE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST_F(Win32TemplateTest, IconsAreTheApplicationIcon) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const auto big = SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0);
  const auto small = SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0);
  EXPECT_NE(big, 0);
  EXPECT_NE(small, 0);
  EXPECT_EQ(big, reinterpret_cast<LRESULT>(dlg->m_bigIcon.Handle()));
  EXPECT_EQ(small, reinterpret_cast<LRESULT>(dlg->m_smallIcon.Handle()));
  // Dragged while minimised, the window shows the big icon.
  EXPECT_EQ(SendMessageW(hwnd, WM_QUERYDRAGICON, 0, 0), big);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(small), &info));
  BITMAP bm{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 16);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

}  // namespace
