// The dialog's data exchange, the step inputs and the routing table.
#include "ui/data_exchange.h"
#include "dialog/hid_pellam_dlg.h"
#include "ui/message_box.h"
#include "res/resource.h"

// The same list serves both directions: a reading fills the fields from the controls and a writing
// puts them back. The rate's range check comes right after the rate text it checks.
void CHID_PellamDlg::DoDataExchange(ui::DataExchange* pDX) {
  ui::DDX_Control(pDX, IDC_DEVICE_LIST, m_deviceList);
  ui::DDX_CBIndex(pDX, IDC_STEP_COUNT, m_stepCountIndex);
  ui::DDX_Text(pDX, IDC_RATE, m_rateHz);
  ui::DDV_MinMaxInt(pDX, m_rateHz, MIN_RATE_HZ, MAX_RATE_HZ);
  ui::DDX_Text(pDX, IDC_DUTY_J2, m_dutyCycleJ2);
  // All MAX_STEPS boxes are exchanged, hidden or not, so steps beyond the chosen count keep their
  // ticks.
  for (int i = 0; i < MAX_STEPS; ++i) ui::DDX_Check(pDX, kStepCheckIds[i], m_stepChecks[i]);
  ui::DDX_Radio(pDX, IDC_PATH_MODE, m_pathMode);
  ui::DDX_Control(pDX, IDC_STEP_COUNT, m_stepCountList);
}

// Only ever enables; nothing here disables the step inputs.
void CHID_PellamDlg::EnableStepInputs() {
  EnableDlgItem(IDC_STEP_COUNT, true);
  for (int id : kStepCheckIds) EnableDlgItem(id, true);
}

void CHID_PellamDlg::ShowStepInputs(int count) {
  for (int i = 0; i < MAX_STEPS; ++i) {
    // With count 3, the boxes and labels of steps 1 to 3 show and those of steps 4 to 8 hide.
    const bool shown = i + 1 <= count;
    ShowDlgItem(kStepCheckIds[i], shown);
    ShowDlgItem(kStepLabelIds[i], shown);
  }
}

void CHID_PellamDlg::OnStepCountSelChange() {
  // Only shows or hides; the next reading exchange takes the new count.
  const int selected = m_stepCountList->GetCurSel();
  // GetCurSel gives a negative value when nothing is selected. Item 2 means three steps, since
  // m_stepCountIndex holds the step count minus one.
  if (selected >= 0) ShowStepInputs(selected + 1);
}

void CHID_PellamDlg::Message(const std::string& text) { ui::WarningBox(*this, text); }

void CHID_PellamDlg::ConnectMessageMap() {
  using N = ui::Notification;
  // The table is static, so every dialog shares it. Each entry sends one notification of one
  // control to one handler.
  static const Route<CHID_PellamDlg> kRoutes[] = {
      {N::DropDown, IDC_DEVICE_LIST, &CHID_PellamDlg::OnDeviceListDropDown},
      {N::CloseUp, IDC_DEVICE_LIST, &CHID_PellamDlg::OnDeviceListCloseUp},
      {N::Clicked, IDC_CONNECT, &CHID_PellamDlg::OnConnectClicked},
      {N::Clicked, IDC_CALC_DUTY, &CHID_PellamDlg::OnCalcDutyClicked},
      {N::Clicked, IDC_ENABLE_SWITCHING, &CHID_PellamDlg::OnEnableSwitchingClicked},
      {N::Clicked, IDC_RESET_J2, &CHID_PellamDlg::OnResetJ2Clicked},
      {N::Clicked, IDC_PATH_MODE, &CHID_PellamDlg::OnPathModeClicked},
      {N::SelChange, IDC_STEP_COUNT, &CHID_PellamDlg::OnStepCountSelChange},
      {N::Clicked, IDC_SET_PATH, &CHID_PellamDlg::OnSetPathClicked},
      {N::Clicked, IDC_SET_RATE, &CHID_PellamDlg::OnSetRateClicked},
  };
  ConnectRoutes(this, kRoutes);
  // The tooltip is built only when the list asks for it, so it shows the switch as the library
  // reports it at that moment.
  m_deviceList->SetToolTipSource([this](int item) { return DeviceToolTip(item); });
}
