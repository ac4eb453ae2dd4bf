// A dialog template as Windows reads it: the DLGTEMPLATE with its items,
// built in memory from one of our templates. Control kinds and styles turn
// into the window classes and style bits of the Windows dialog manager.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog_template.h"

namespace ui::win32 {

// Predefined window-class atoms of dialog items.
enum class ClassAtom : WORD { Button = 0x0080, Edit = 0x0081, Static = 0x0082, ComboBox = 0x0085 };

// Window class and style bits (WS_CHILD and WS_VISIBLE included) of a row.
ClassAtom ClassOf(ControlKind kind);
DWORD StyleOf(const ControlTemplate& c);
// Style and extended style of the dialog window itself.
DWORD DialogStyleOf(const DialogTemplate& t);
DWORD DialogExStyleOf(const DialogTemplate& t);

// The template in one WORD buffer, with the DWORD alignment each item needs.
class InMemoryTemplate {
 public:
  explicit InMemoryTemplate(const DialogTemplate& t);
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(WORD w) { words_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const std::wstring& s);
  std::vector<WORD> words_;
};

// UTF-8 to UTF-16 and back.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace ui::win32
