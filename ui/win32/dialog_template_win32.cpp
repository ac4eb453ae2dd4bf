/*
 * Turns one of this layer's dialog templates into the in-memory DLGTEMPLATE layout that the
 * Windows dialog manager reads, and converts text between UTF-8 and UTF-16 for it. ClassOf and
 * StyleOf map each control row to a predefined class atom and style bits, and DialogStyleOf and
 * DialogExStyleOf do the same for the window. The InMemoryTemplate constructor writes the header
 * and then each item, WORD by WORD, in the order the format fixes. Every string goes in as
 * zero-terminated UTF-16.
 */
#include "ui/win32/dialog_template_win32.h"

namespace ui::win32 {

// Two passes: the first call, with no buffer, returns the UTF-16 length, and the second fills a
// string of exactly that size. Empty input returns at once, because a zero length is an error to
// MultiByteToWideChar.
std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// The same two-pass measure-then-fill as Wide, in the other direction.
std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

// Every kind not listed (group, check, push-like, radio and push buttons) is a Button. Icon shares
// Static with plain text and differs only by SS_ICON in StyleOf.
ClassAtom ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::ComboBox: return ClassAtom::ComboBox;
    case ControlKind::Static:
    case ControlKind::Icon: return ClassAtom::Static;
    case ControlKind::Edit: return ClassAtom::Edit;
    default: return ClassAtom::Button;
  }
}

// Template flag bits map one to one onto Windows bits, and the per-kind bits are added only for
// the kinds that take them. For example, an Edit with kDigits and kBorder gets WS_CHILD |
// WS_VISIBLE | ES_LEFT | ES_NUMBER | WS_BORDER.
DWORD StyleOf(const ControlTemplate& c) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  if (c.style & kGroup) style |= WS_GROUP;
  if (c.style & kTabStop) style |= WS_TABSTOP;
  switch (c.kind) {
    case ControlKind::GroupBox: style |= BS_GROUPBOX; break;
    case ControlKind::ComboBox:
      style |= CBS_DROPDOWNLIST;
      if (c.style & kVScroll) style |= WS_VSCROLL;
      break;
    case ControlKind::CheckBox: style |= BS_AUTOCHECKBOX; break;
    case ControlKind::PushLikeCheckBox:
      style |= BS_CHECKBOX | BS_PUSHLIKE;  // not automatic: its owner sets the check
      break;
    case ControlKind::RadioButton: style |= BS_AUTORADIOBUTTON; break;
    case ControlKind::PushButton: style |= BS_PUSHBUTTON; break;
    case ControlKind::DefPushButton: style |= BS_DEFPUSHBUTTON; break;
    case ControlKind::Static:
      style |= SS_LEFT;
      if (c.style & kNoPrefix) style |= SS_NOPREFIX;
      break;
    case ControlKind::Icon: style |= SS_ICON; break;
    case ControlKind::Edit:
      style |= ES_LEFT;
      if (c.style & kDigits) style |= ES_NUMBER;
      if (c.style & kReadOnly) style |= ES_READONLY;
      if (c.style & kAutoHScroll) style |= ES_AUTOHSCROLL;
      if (c.style & kBorder) style |= WS_BORDER;
      break;
  }
  return style;
}

DWORD DialogStyleOf(const DialogTemplate& t) {
  // DS_SETFONT is what makes the header carry the point size and face name that the constructor
  // writes after the caption.
  DWORD style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  if (t.minimizeBox) style |= WS_MINIMIZEBOX;
  return style;
}

DWORD DialogExStyleOf(const DialogTemplate& t) { return t.appWindow ? WS_EX_APPWINDOW : 0; }

// Each UTF-16 unit is written as one WORD, followed by the terminating zero.
void InMemoryTemplate::Text(const std::wstring& s) {
  for (wchar_t c : s) Word(static_cast<WORD>(c));
  Word(0);
}

InMemoryTemplate::InMemoryTemplate(const DialogTemplate& t) {
  Dword(DialogStyleOf(t));
  Dword(DialogExStyleOf(t));
  Word(static_cast<WORD>(t.controls.size()));
  Word(0);  // x, y: none; the window is centred when it is shown
  Word(0);
  Word(static_cast<WORD>(t.w));
  Word(static_cast<WORD>(t.h));
  Word(0);  // no menu
  Word(0);  // the dialog class
  Text(Wide(t.caption));
  Word(static_cast<WORD>(t.fontPointSize));
  Text(Wide(t.fontFamily));

  for (const ControlTemplate& c : t.controls) {
    if (words_.size() % 2 != 0) Word(0);  // every item starts on a DWORD
    Dword(StyleOf(c));
    Dword(0);
    Word(static_cast<WORD>(c.x));
    Word(static_cast<WORD>(c.y));
    Word(static_cast<WORD>(c.w));
    Word(static_cast<WORD>(c.h));
    // A row without an id is written as 0xFFFF, the 16-bit form of -1.
    Word(static_cast<WORD>(c.id == kNoId ? 0xFFFF : c.id));
    // 0xFFFF here says that the class is given by the atom that follows, not by a name.
    Word(0xFFFF);
    Word(static_cast<WORD>(ClassOf(c.kind)));
    if (c.kind == ControlKind::Icon) {
      // The icon resource by number; the dialog manager loads it.
      Word(0xFFFF);
      Word(static_cast<WORD>(c.icon));
    } else {
      Text(Wide(c.text));
    }
    Word(0);  // no creation data
  }
}

}  // namespace ui::win32
