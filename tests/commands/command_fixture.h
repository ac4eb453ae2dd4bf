// A main dialog connected to one emulated switch, with helpers that give the
// dialog real keyboard and mouse input and read back what the switch got.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dialog_fixture.h"
#include "emulated_switch_bank.h"
#include "resource.h"

// The six command buttons with a readable name for test output.
struct CommandButton {
  int id;
  const char* name;
};
inline constexpr CommandButton kCommandButtons[] = {
    {IDC_PATH_MODE, "PathMode"}, {IDC_SET_PATH, "SetPath"},
    {IDC_SET_RATE, "SetRate"},   {IDC_ENABLE_SWITCHING, "EnableSwitching"},
    {IDC_RESET_J2, "ResetJ2"},   {IDC_CALC_DUTY, "CalcDuty"},
};
inline void PrintTo(const CommandButton& b, std::ostream* os) { *os << b.name; }

inline const QString kConnectFirst = QStringLiteral("Please connect to a device first.");
inline const QString kEnterInteger = QStringLiteral("Enter an integer.");
inline const QString kEnterRange = QStringLiteral("Enter an integer between 1 and 250.");
inline const QString kResetFailed = QStringLiteral("Failed to disable blink pattern");
inline const QString kDutyFailed = QStringLiteral("Failed to retrieve blink statistics");

using Bytes = std::vector<uint8_t>;

// `fields` followed by zeros up to `length` bytes.
inline Bytes Padded(Bytes fields, size_t length) {
  Bytes bytes = std::move(fields);
  bytes.resize(length, 0);
  return bytes;
}

class CommandTest : public DialogTest {
 protected:
  std::string path;

  // Attaches a switch with these report lengths, opens the dialog and
  // connects with a real click on Connect. The log starts empty.
  void OpenConnected(uint16_t outputLength = EmulatedSwitchBank::kDefaultOutputLength,
                     uint16_t inputLength = EmulatedSwitchBank::kDefaultInputLength) {
    path = bank.Attach();
    bank.SetReportLengths(path, outputLength, inputLength);
    Open();
    if (HasFatalFailure()) return;
    Click(IDC_CONNECT);
    ASSERT_TRUE(Control<QPushButton>(IDC_CONNECT)->isChecked());
    ASSERT_EQ(bank.OpenHandleCount(), 1u);
    ASSERT_TRUE(boxes->Shown().empty());
    bank.ClearLog();
  }

  // A real mouse click: on the indicator of a check box or radio button
  // (their text may not reach the middle), elsewhere in the middle.
  void Press(int id) {
    QWidget* w = Control<QWidget>(id);
    ASSERT_NE(w, nullptr) << id;
    QStyleOptionButton option;
    option.initFrom(w);
    QPoint at = w->rect().center();
    if (qobject_cast<QRadioButton*>(w)) {
      at = w->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, w).center();
    } else if (qobject_cast<QCheckBox*>(w)) {
      at = w->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, w).center();
    }
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
  }

  // Flips step `step` (1-8) with a click on its check box.
  void ToggleStep(int step) {
    auto* box = Control<QCheckBox>(kStepCheckIds[step - 1]);
    const bool before = box->isChecked();
    Press(kStepCheckIds[step - 1]);
    ASSERT_NE(box->isChecked(), before) << "step " << step;
  }

  // Chooses `count` (1-8) in the number-of-steps list with the keyboard:
  // Home, then Down to the item.
  void ChooseStepCount(int count) {
    auto* list = Control<QComboBox>(IDC_STEP_COUNT);
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 1; i < count; ++i) QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentText(), QString::number(count));
  }

  // Replaces the frequency field's text by typing: select all, erase, type.
  void TypeRate(const QString& text) {
    auto* edit = Control<QLineEdit>(IDC_RATE);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    ASSERT_EQ(edit->text(), text);
  }

  QString RateText() const { return Control<QLineEdit>(IDC_RATE)->text(); }
  QString DutyText() const { return Control<QLineEdit>(IDC_DUTY_J2)->text(); }

  // Bytes of every output report the library was given, in order.
  std::vector<Bytes> OutputReports() const {
    std::vector<Bytes> reports;
    for (const ReportRecord& r : bank.Log())
      if (r.direction == ReportRecord::Direction::Output) reports.push_back(r.bytes);
    return reports;
  }

  // The dialog's visible state in one line, to compare before and after.
  std::string Look() const {
    std::string s;
    auto* connect = Control<QPushButton>(IDC_CONNECT);
    s += "connect=" + std::to_string(connect->isChecked()) + " '" + connect->text().toStdString() +
         "' list=" + std::to_string(dlg->m_deviceList->isEnabled());
    s += " buttons=";
    for (const CommandButton& b : kCommandButtons)
      s += Control<QWidget>(b.id)->isEnabled() ? '1' : '0';
    s += " rate='" + RateText().toStdString() + "' duty='" + DutyText().toStdString() + "'";
    s += " steps=" + Control<QComboBox>(IDC_STEP_COUNT)->currentText().toStdString() + " checks=";
    for (int id : kStepCheckIds) s += Control<QCheckBox>(id)->isChecked() ? '1' : '0';
    s += " mode=" + std::to_string(Control<QRadioButton>(IDC_PATH_MODE)->isChecked());
    return s;
  }

  // What the connected switch's firmware holds, in one line.
  std::string FirmwareState() const {
    const auto state = bank.State(path);
    if (!state) return "none";
    std::string s = "pattern=";
    for (uint8_t b : state->stepPattern) s += std::to_string(b) + ",";
    s += " rate=" + std::to_string(state->rateValue) +
         " switching=" + std::to_string(state->switching);
    return s;
  }
};
