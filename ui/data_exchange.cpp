#include "data_exchange.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "controls.h"
#include "dialog.h"
#include "int_scanner.h"
#include "message_box.h"

namespace ui {

QWidget* DataExchange::PrepareCtrl(int id) {
  last_ = m_pDlgWnd->GetDlgItem(id);
  return last_;
}

void DataExchange::Fail(const QString& message) {
  failed_ = true;
  WarningBox(m_pDlgWnd, message);
  if (!last_) return;
  last_->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(last_)) edit->selectAll();
}

void DDX_Control(DataExchange* pDX, int id, ComboBox*& control) {
  if (pDX->Failed()) return;
  if (!control) control = qobject_cast<ComboBox*>(pDX->m_pDlgWnd->GetDlgItem(id));
}

void DDX_CBIndex(DataExchange* pDX, int id, int& index) {
  if (pDX->Failed()) return;
  auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(id));
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    index = combo->currentIndex();
  } else {
    combo->setCurrentIndex(index);
  }
}

void DDX_Text(DataExchange* pDX, int id, int& value) {
  if (pDX->Failed()) return;
  auto* edit = qobject_cast<QLineEdit*>(pDX->PrepareCtrl(id));
  if (!edit) return;
  if (pDX->m_bSaveAndValidate) {
    const std::optional<int32_t> scanned = ScanInt(edit->text());
    if (!scanned) {
      pDX->Fail(QStringLiteral("Enter an integer."));
      return;
    }
    value = *scanned;
  } else {
    const QString text = QString::number(value);
    if (edit->text() != text) edit->setText(text);
  }
}

void DDV_MinMaxInt(DataExchange* pDX, int value, int minValue, int maxValue) {
  if (pDX->Failed() || !pDX->m_bSaveAndValidate) return;
  if (value < minValue || value > maxValue) {
    pDX->Fail(QStringLiteral("Enter an integer between %1 and %2.").arg(minValue).arg(maxValue));
  }
}

void DDX_Check(DataExchange* pDX, int id, int& value) {
  if (pDX->Failed()) return;
  auto* box = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(id));
  if (!box) return;
  if (pDX->m_bSaveAndValidate) {
    value = box->isChecked() ? 1 : 0;
  } else {
    box->setChecked(value != 0);
  }
}

void DDX_Radio(DataExchange* pDX, int id, int& index) {
  if (pDX->Failed()) return;
  if (!pDX->PrepareCtrl(id)) return;
  // The group: the radio buttons from id on, up to the next control that starts a group.
  const DialogTemplate& tmpl = pDX->m_pDlgWnd->Template();
  std::vector<QRadioButton*> group;
  bool inGroup = false;
  for (const ControlTemplate& c : tmpl.controls) {
    if (!inGroup) {
      inGroup = c.id == id;
    } else if (c.style & kGroup) {
      break;
    }
    if (inGroup && c.kind == ControlKind::RadioButton) {
      if (auto* radio = pDX->m_pDlgWnd->Item<QRadioButton>(c.id)) group.push_back(radio);
    }
  }
  if (pDX->m_bSaveAndValidate) {
    index = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (group[i]->isChecked()) index = static_cast<int>(i);
    }
  } else {
    for (size_t i = 0; i < group.size(); ++i) {
      // Exclusivity would refuse to uncheck the last checked button.
      const bool exclusive = group[i]->autoExclusive();
      group[i]->setAutoExclusive(false);
      group[i]->setChecked(static_cast<int>(i) == index);
      group[i]->setAutoExclusive(exclusive);
    }
  }
}

}  // namespace ui
