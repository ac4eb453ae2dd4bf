// Copies dialog fields between controls and members, in both directions.
// Reading validates as it goes; the first failure shows its message, puts
// focus on the field (text selected) and turns every later call into a no-op.
#pragma once

#include <string_view>

namespace ui {

class ComboBox;
class Dialog;

class DataExchange {
 public:
  DataExchange(Dialog* dlg, bool saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}

  const bool m_bSaveAndValidate;  // true: controls to members, with validation
  Dialog* const m_pDlgWnd;

  bool Failed() const { return failed_; }
  // Makes `id` the control a following check refers to; false if the number is unknown.
  bool PrepareCtrl(int id);
  // Shows text as a warning, focuses the last prepared control and stops the exchange.
  void Fail(std::string_view message);

 private:
  int last_ = -1;
  bool failed_ = false;
};

// Binds a control object to the control with this number.
void DDX_Control(DataExchange* pDX, int id, ComboBox*& control);
// Selection index of a list; -1 for none.
void DDX_CBIndex(DataExchange* pDX, int id, int& index);
// Text of an edit field as a decimal integer.
void DDX_Text(DataExchange* pDX, int id, int& value);
// When reading: value must lie in [minValue, maxValue].
void DDV_MinMaxInt(DataExchange* pDX, int value, int minValue, int maxValue);
// Check state: 0 unchecked, 1 checked.
void DDX_Check(DataExchange* pDX, int id, int& value);
// Index of the checked button in the radio group starting at id; -1 for none.
void DDX_Radio(DataExchange* pDX, int id, int& index);

}  // namespace ui
