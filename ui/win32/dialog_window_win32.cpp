/*
 * Drives a dialog window through the Windows dialog manager and passes its events to the owning
 * ui::Dialog. RunModal or CreateModeless creates the window from the in-memory template built at
 * construction. Proc stores the object pointer on WM_INITDIALOG and sends every later message to
 * OnMessage, which turns commands, system commands, context menus, help and destruction into calls
 * on the owner. The control accessors find items by id and return empty text, 0, -1 or false while
 * no window exists. hwnd_ is set only from WM_INITDIALOG to WM_NCDESTROY, and a null owner_ stops
 * all calls back.
 */
#include "ui/win32/dialog_window_win32.h"

#include <windowsx.h>

#include "ui/application.h"

namespace ui::win32 {

namespace {
HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Marks the windows of this layer, so DialogOf never mistakes another window's data.
constexpr wchar_t kOwnerProperty[] = L"TavolixDialogWindow";
}  // namespace

// template_ is built once here from the owner's template, and every later RunModal or
// CreateModeless reuses it.
DialogWindow32::DialogWindow32(Dialog& owner, Dialog* parent)
    : owner_(&owner), parent_(parent), template_(owner.Template()) {}

// owner_ is cleared first so that the WM_DESTROY this triggers makes no call back into an owner
// that is going away.
DialogWindow32::~DialogWindow32() {
  if (hwnd_) {
    // Gone without EndDialog or DestroyWindow: take the window down quietly.
    owner_ = nullptr;
    ::DestroyWindow(hwnd_);
  }
}

HWND DialogWindow32::ParentHwnd() const { return parent_ ? Window(*parent_)->Hwnd() : nullptr; }

HWND DialogWindow32::Item(int id) const { return hwnd_ ? GetDlgItem(hwnd_, id) : nullptr; }

// The this pointer travels as the creation parameter and reaches Proc as WM_INITDIALOG's lParam.
// The call returns only after EndDialog, once the window has been destroyed.
int DialogWindow32::RunModal() {
  modal_ = true;
  const INT_PTR r = DialogBoxIndirectParamW(Instance(), template_.Get(), ParentHwnd(), &Proc,
                                            reinterpret_cast<LPARAM>(this));
  // The window is gone; WM_DESTROY has run the dialog's destroy handling.
  if (owner_) owner_->HandleDestroy();
  return r == -1 ? -1 : static_cast<int>(r);
}

// The dialog manager sends WM_INITDIALOG before this call returns, so hwnd_ is already set. If End
// ran during that handling, or before creation, ended_ is true and the window is hidden at once.
void DialogWindow32::CreateModeless() {
  modal_ = false;
  CreateDialogIndirectParamW(Instance(), template_.Get(), ParentHwnd(), &Proc,
                             reinterpret_cast<LPARAM>(this));
  if (hwnd_ && ended_) ShowWindow(hwnd_, SW_HIDE);
}

// With no window there is no WM_DESTROY, so the owner's destroy handling is called directly.
void DialogWindow32::Destroy() {
  if (hwnd_) {
    ::DestroyWindow(hwnd_);  // WM_DESTROY runs the dialog's destroy handling
  } else if (owner_) {
    owner_->HandleDestroy();
  }
}

// The result and ended_ are stored even when no window exists, so that CreateModeless can hide the
// window later. A modeless window is only hidden here, not destroyed.
void DialogWindow32::End(int result) {
  result_ = result;
  ended_ = true;
  if (!hwnd_) return;
  if (modal_) {
    EndDialog(hwnd_, result);
  } else {
    ShowWindow(hwnd_, SW_HIDE);
  }
}

// DWLP_USER is empty until WM_INITDIALOG, so any message that comes earlier returns FALSE for
// default handling. The window property is what lets DialogOf recognise this layer's windows.
INT_PTR CALLBACK DialogWindow32::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<DialogWindow32*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<DialogWindow32*>(lp);
    SetWindowLongPtrW(hwnd, DWLP_USER, lp);
    SetPropW(hwnd, kOwnerProperty, reinterpret_cast<HANDLE>(self));
    self->hwnd_ = hwnd;
  }
  if (!self) return FALSE;
  const INT_PTR r = self->OnMessage(msg, wp, lp);
  // hwnd_ is cleared only after OnMessage has seen the last message, so the accessors and the
  // destructor then treat the window as gone.
  if (msg == WM_NCDESTROY) {
    RemovePropW(hwnd, kOwnerProperty);
    self->hwnd_ = nullptr;
  }
  return r;
}

// Called before the owner's init handler, so the combo boxes already hold their template items
// when that handler selects among them.
void DialogWindow32::InitDialog() {
  // The template's initialisation data: the items of its lists.
  for (const ControlTemplate& c : owner_->Template().controls) {
    if (c.kind != ControlKind::ComboBox) continue;
    for (const std::string& item : c.items) ListAdd(c.id, item);
  }
}

// The window keeps its size and is centred. For example, a 300×200 window on a work area of
// 1920×1040 at the origin goes to x = (1920-300)/2 = 810, y = (1040-200)/2 = 420. A parent that is
// hidden or minimised is not used.
void DialogWindow32::CentreWindow() {
  // Neither template gives a position: over the owner, or on the work area.
  RECT self{};
  GetWindowRect(hwnd_, &self);
  RECT area{};
  if (HWND parent = ParentHwnd(); parent && IsWindowVisible(parent) && !IsIconic(parent)) {
    GetWindowRect(parent, &area);
  } else {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &info);
    area = info.rcWork;
  }
  const LONG w = self.right - self.left;
  const LONG h = self.bottom - self.top;
  const LONG x = area.left + (area.right - area.left - w) / 2;
  const LONG y = area.top + (area.bottom - area.top - h) / 2;
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only a minimised window with a big icon is painted here; otherwise FALSE leaves the painting to
// the default handling. The +1 rounds the centring up: a 33-pixel client with a 32-pixel icon
// gives x = 1.
bool DialogWindow32::PaintMinimised() {
  const auto icon = static_cast<HICON>(const_cast<void*>(bigIcon_.Handle()));
  if (!IsIconic(hwnd_) || !icon) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int cx = GetSystemMetrics(SM_CXICON);
  const int cy = GetSystemMetrics(SM_CYICON);
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int x = (client.right - client.left - cx + 1) / 2;
  const int y = (client.bottom - client.top - cy + 1) / 2;
  DrawIcon(dc, x, y, icon);
  EndPaint(hwnd_, &ps);
  return true;
}

INT_PTR DialogWindow32::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      InitDialog();
      // TRUE tells the dialog manager to focus the first tab stop. A handler that set the focus
      // itself returns false. Centring runs after the handler, so it uses whatever size the window
      // has by then.
      const bool focusDefault = owner_ ? owner_->HandleInitDialog() : true;
      CentreWindow();
      return focusDefault ? TRUE : FALSE;
    }
    case WM_COMMAND: {
      if (!owner_) return FALSE;
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      // A non-zero lParam means a control sent the command; menu and accelerator commands carry 0.
      // Combo box codes other than the three mapped here are dropped.
      const bool fromControl = lp != 0;
      const ControlTemplate* c = owner_->Template().Find(id);
      if (c && c->kind == ControlKind::ComboBox && fromControl) {
        if (code == CBN_DROPDOWN) owner_->HandleNotification(Notification::DropDown, id);
        if (code == CBN_CLOSEUP) owner_->HandleNotification(Notification::CloseUp, id);
        if (code == CBN_SELCHANGE) owner_->HandleNotification(Notification::SelChange, id);
        return TRUE;
      }
      // Buttons, and IDOK / IDCANCEL from Enter, Escape and the close box.
      if (code == BN_CLICKED) owner_->HandleNotification(Notification::Clicked, id);
      // Codes other than BN_CLICKED are swallowed.
      return TRUE;
    }
    case WM_SYSCOMMAND: {
      if (!owner_) return FALSE;
      // Reset before the owner's handler; a call to DefaultSysCommand inside it sets the flag, and
      // FALSE then lets the default window procedure carry out the command.
      defaultSysCommand_ = false;
      owner_->HandleSysCommand(static_cast<uint32_t>(wp));
      // Commands the dialog leaves alone get Windows' own handling.
      return defaultSysCommand_ ? FALSE : TRUE;
    }
    case WM_CONTEXTMENU:
      // Right click on the dialog, or on a control that leaves it to the
      // dialog; Shift+F10 and the Menu key send no point (-1, -1).
      ShowSystemMenu(lp);
      return TRUE;
    case WM_PAINT: return PaintMinimised() ? TRUE : FALSE;
    // The big icon's handle serves as the drag image of the minimised window; null leaves the
    // choice to Windows.
    case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(bigIcon_.Handle());
    // A true result from HandleHelp marks the message as handled.
    case WM_HELP: return owner_ && owner_->HandleHelp() ? TRUE : FALSE;
    case WM_DESTROY:
      if (owner_) owner_->HandleDestroy();
      return FALSE;
    default: return FALSE;
  }
}

// ---- controls ---------------------------------------------------------------

std::string DialogWindow32::Text(int id) const {
  // The buffer has room for the terminator that GetWindowTextW writes, and is then cut to the
  // count actually copied, or to 0 on failure.
  HWND item = Item(id);
  if (!item) return {};
  const int n = GetWindowTextLengthW(item);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(item, text.data(), n + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return Utf8(text);
}

void DialogWindow32::SetText(int id, std::string_view text) {
  if (HWND item = Item(id)) SetWindowTextW(item, Wide(text).c_str());
}

bool DialogWindow32::Checked(int id) const {
  HWND item = Item(id);
  // An indeterminate check box counts as unchecked.
  return item && SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void DialogWindow32::SetChecked(int id, bool checked) {
  if (HWND item = Item(id))
    SendMessageW(item, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool DialogWindow32::Enabled(int id) const {
  HWND item = Item(id);
  return item && IsWindowEnabled(item);
}

void DialogWindow32::Enable(int id, bool enable) {
  if (HWND item = Item(id)) EnableWindow(item, enable ? TRUE : FALSE);
}

bool DialogWindow32::Visible(int id) const {
  HWND item = Item(id);
  // This reads the control's own WS_VISIBLE bit, so a control in a hidden dialog still reports
  // true.
  return item && (GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0;
}

void DialogWindow32::Show(int id, bool show) {
  if (HWND item = Item(id)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

void DialogWindow32::Focus(int id) {
  HWND item = Item(id);
  if (!item) return;
  // As the dialog manager moves focus; an edit field gets all its text selected.
  SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE);
  // Without an owner the template cannot be searched, so no text is selected.
  const ControlTemplate* c = owner_ ? owner_->Template().Find(id) : nullptr;
  if (c && c->kind == ControlKind::Edit) SendMessageW(item, EM_SETSEL, 0, -1);
}

int DialogWindow32::ListCount(int id) const {
  HWND item = Item(id);
  if (!item) return 0;
  const LRESULT n = SendMessageW(item, CB_GETCOUNT, 0, 0);
  return n == CB_ERR ? 0 : static_cast<int>(n);
}

std::string DialogWindow32::ListText(int id, int index) const {
  HWND item = Item(id);
  if (!item) return {};
  // An index out of range gives CB_ERR and so an empty string.
  const LRESULT n = SendMessageW(item, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n == CB_ERR) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  const LRESULT got = SendMessageW(item, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(text.data()));
  text.resize(got == CB_ERR ? 0 : static_cast<size_t>(got));
  return Utf8(text);
}

void DialogWindow32::ListClear(int id) {
  if (HWND item = Item(id)) SendMessageW(item, CB_RESETCONTENT, 0, 0);
}

void DialogWindow32::ListAdd(int id, std::string_view text) {
  if (HWND item = Item(id)) {
    const std::wstring wide = Wide(text);
    // StyleOf never sets CBS_SORT, so each string is appended and the items keep the order in
    // which they were added.
    SendMessageW(item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
}

int DialogWindow32::ListSelection(int id) const {
  HWND item = Item(id);
  if (!item) return -1;
  const LRESULT sel = SendMessageW(item, CB_GETCURSEL, 0, 0);
  // CB_ERR means nothing is selected, which is reported as -1.
  return sel == CB_ERR ? -1 : static_cast<int>(sel);
}

void DialogWindow32::ListSelect(int id, int index) {
  if (HWND item = Item(id)) SendMessageW(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool DialogWindow32::ListDroppedDown(int id) const {
  HWND item = Item(id);
  return item && SendMessageW(item, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void DialogWindow32::ListSetToolTipSource(int, ui::ComboBox::ToolTipSource) {
  // Item tooltips are not offered by the Windows drop-down list here.
}

// ---- the window ---------------------------------------------------------------

void DialogWindow32::ShowMessage(std::string_view text, MessageIcon icon) {
  // With no window yet, hwnd_ is null and the box has no owner.
  const UINT type = MB_OK | (icon == MessageIcon::Warning ? MB_ICONWARNING : MB_ICONINFORMATION);
  MessageBoxW(hwnd_, Wide(text).c_str(), Wide(AppTitle()).c_str(), type);
}

void DialogWindow32::AppendSystemMenu(uint32_t command, std::string_view text) {
  HMENU menu = hwnd_ ? GetSystemMenu(hwnd_, FALSE) : nullptr;
  if (!menu) return;
  // Command 0 stands for a separator, and its text is ignored.
  if (command == 0) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  } else {
    AppendMenuW(menu, MF_STRING, command, Wide(text).c_str());
  }
}

void DialogWindow32::ShowSystemMenu(LPARAM where) {
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  if (!menu) return;
  // -1 is the lParam in which both coordinates are -1.
  POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  if (where == -1) {
    // From the keyboard: at the dialog's top-left corner.
    at = {0, 0};
    ClientToScreen(hwnd_, &at);
  }
  // The states Windows gives the window menu when it opens it itself.
  const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
  const bool iconic = IsIconic(hwnd_) != FALSE;
  const bool zoomed = IsZoomed(hwnd_) != FALSE;
  // Each item is addressed by its command id, and is either enabled or grayed.
  const auto state = [](bool on) { return MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED); };
  EnableMenuItem(menu, SC_RESTORE, state(iconic || zoomed));
  EnableMenuItem(menu, SC_MOVE, state(!zoomed));
  EnableMenuItem(menu, SC_SIZE, state((style & WS_THICKFRAME) && !iconic && !zoomed));
  EnableMenuItem(menu, SC_MINIMIZE, state((style & WS_MINIMIZEBOX) && !iconic));
  EnableMenuItem(menu, SC_MAXIMIZE, state((style & WS_MAXIMIZEBOX) && !zoomed));
  // The chosen command takes the same way as one chosen from the window menu.
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x,
                     at.y, 0, hwnd_, nullptr));
  // The command is posted rather than sent, so it arrives after TrackPopupMenu has returned and
  // goes through OnMessage like a command picked from the title bar. 0 means the menu was
  // dismissed.
  if (command != 0) PostMessageW(hwnd_, WM_SYSCOMMAND, command, 0);
}

// The icon is kept even without a window, because PaintMinimised and WM_QUERYDRAGICON read
// bigIcon_.
void DialogWindow32::SetIcon(const Icon& icon, bool big) {
  (big ? bigIcon_ : smallIcon_) = icon;
  if (hwnd_) {
    SendMessageW(hwnd_, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                 reinterpret_cast<LPARAM>(icon.Handle()));
  }
}

// It matters only while OnMessage is handling WM_SYSCOMMAND, which reads the flag right after the
// owner's handler.
void DialogWindow32::DefaultSysCommand(uint32_t) { defaultSysCommand_ = true; }

// ---- access -------------------------------------------------------------------

DialogWindow32* Window(const Dialog& dlg) { return static_cast<DialogWindow32*>(&dlg.Window()); }

// Only this layer's windows carry the property, so any other HWND gives null; so does a window
// whose owner has been cleared.
Dialog* DialogOf(HWND hwnd) {
  auto* self = static_cast<DialogWindow32*>(GetPropW(hwnd, kOwnerProperty));
  return self ? self->Owner() : nullptr;
}

}  // namespace ui::win32

namespace ui {

// Every dialog on Windows gets its window from this function.
std::unique_ptr<DialogWindow> CreateDialogWindow(Dialog& owner, Dialog* parent) {
  return std::make_unique<win32::DialogWindow32>(owner, parent);
}

}  // namespace ui
