/*
 * Copies values between a dialog's controls and caller-owned ints or list objects, in the
 * direction set by m_bSaveAndValidate. Each helper returns at once after an earlier failure, and
 * does nothing for a control number the window lacks or, for text and checks, a template entry of
 * another kind. PrepareCtrl records the field that a later Fail focuses, so a DDV_MinMaxInt call
 * must follow the DDX call for its own field.
 */
#include "ui/data_exchange.h"

#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/int_scanner.h"

namespace ui {

bool DataExchange::PrepareCtrl(int id) {
  if (!m_pDlgWnd->HasDlgItem(id)) {
    // Clearing last_ keeps a following failure from focusing an earlier, unrelated field.
    last_ = -1;
    return false;
  }
  last_ = id;
  return true;
}

void DataExchange::Fail(std::string_view message) {
  failed_ = true;
  // ShowMessage returns only once the box is closed, so focus moves after it.
  m_pDlgWnd->ShowMessage(message, MessageIcon::Warning);
  if (last_ != -1) m_pDlgWnd->GotoDlgCtrl(last_);
}

void DDX_Control(DataExchange* pDX, int id, ComboBox*& control) {
  if (pDX->Failed()) return;
  if (!control) control = pDX->m_pDlgWnd->GetComboBox(id);
}

void DDX_CBIndex(DataExchange* pDX, int id, int& index) {
  if (pDX->Failed()) return;
  ComboBox* combo = pDX->PrepareCtrl(id) ? pDX->m_pDlgWnd->GetComboBox(id) : nullptr;
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    index = combo->GetCurSel();
  } else {
    combo->SetCurSel(index);
  }
}

void DDX_Text(DataExchange* pDX, int id, int& value) {
  if (pDX->Failed()) return;
  const ControlTemplate* c = pDX->m_pDlgWnd->Template().Find(id);
  if (!c || c->kind != ControlKind::Edit || !pDX->PrepareCtrl(id)) return;
  Dialog* dlg = pDX->m_pDlgWnd;
  if (pDX->m_bSaveAndValidate) {
    // Text ScanInt rejects fails the exchange and leaves value unchanged.
    const std::optional<int32_t> scanned = ScanInt(dlg->GetItemText(id));
    if (!scanned) {
      pDX->Fail("Enter an integer.");
      return;
    }
    value = *scanned;
  } else {
    const std::string text = std::to_string(value);
    // A field already reading "42" for 42 is not set again.
    if (dlg->GetItemText(id) != text) dlg->SetItemText(id, text);
  }
}

void DDV_MinMaxInt(DataExchange* pDX, int value, int minValue, int maxValue) {
  if (pDX->Failed() || !pDX->m_bSaveAndValidate) return;
  // With range 0 to 100, a read 150 shows "Enter an integer between 0 and 100." and focuses the
  // field prepared last.
  if (value < minValue || value > maxValue) {
    pDX->Fail("Enter an integer between " + std::to_string(minValue) + " and " +
              std::to_string(maxValue) + ".");
  }
}

namespace {
bool IsButtonWithCheck(const ControlTemplate* c) {
  return c && (c->kind == ControlKind::CheckBox || c->kind == ControlKind::PushLikeCheckBox ||
               c->kind == ControlKind::RadioButton);
}
}  // namespace

void DDX_Check(DataExchange* pDX, int id, int& value) {
  if (pDX->Failed()) return;
  if (!IsButtonWithCheck(pDX->m_pDlgWnd->Template().Find(id)) || !pDX->PrepareCtrl(id)) return;
  if (pDX->m_bSaveAndValidate) {
    value = pDX->m_pDlgWnd->IsDlgButtonChecked(id) ? 1 : 0;
  } else {
    pDX->m_pDlgWnd->CheckDlgButton(id, value != 0);
  }
}

void DDX_Radio(DataExchange* pDX, int id, int& index) {
  if (pDX->Failed()) return;
  if (!pDX->PrepareCtrl(id)) return;
  // The group: the radio buttons from id on, up to the next control that starts a group.
  Dialog* dlg = pDX->m_pDlgWnd;
  std::vector<int> group;
  bool inGroup = false;
  // The start control is never tested for kGroup, so its own group flag does not end the group.
  for (const ControlTemplate& c : dlg->Template().controls) {
    if (!inGroup) {
      inGroup = c.id == id;
    } else if (c.style & kGroup) {
      break;
    }
    if (inGroup && c.kind == ControlKind::RadioButton && dlg->HasDlgItem(c.id))
      group.push_back(c.id);
  }
  if (pDX->m_bSaveAndValidate) {
    index = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      // With several checked, the last one's position wins.
      if (dlg->IsDlgButtonChecked(group[i])) index = static_cast<int>(i);
    }
  } else {
    // An index outside the group unchecks every button.
    for (size_t i = 0; i < group.size(); ++i)
      dlg->CheckDlgButton(group[i], static_cast<int>(i) == index);
  }
}

}  // namespace ui
