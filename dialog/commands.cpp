// The six command handlers. Each first reads and validates every field,
// then needs an open switch, then exchanges one report.
#include "dialog/hid_pellam_dlg.h"
#include "res/resource.h"
#include "res/templates.h"

bool CHID_PellamDlg::RequireOpenDevice() {
  // A failed reading has shown its message and focused the field already.
  if (!UpdateData(true)) return false;
  if (!HidDevice_IsOpened(m_hidDevice)) {
    Message(LoadResString(IDS_CONNECT_FIRST));
    return false;
  }
  return true;
}

void CHID_PellamDlg::OnPathModeClicked() {
  EnableStepInputs();
  if (!RequireOpenDevice()) return;
  SendStepPattern(m_hidDevice, BuildStepPattern(m_stepCountIndex + 1, m_stepChecks));
}

void CHID_PellamDlg::OnSetPathClicked() {
  if (!RequireOpenDevice()) return;
  if (IsDlgButtonChecked(IDC_PATH_MODE)) {
    SendStepPattern(m_hidDevice, BuildStepPattern(m_stepCountIndex + 1, m_stepChecks));
  }
}

void CHID_PellamDlg::OnSetRateClicked() {
  if (!RequireOpenDevice()) return;
  SendSwitchRate(m_hidDevice, m_rateHz);
}

void CHID_PellamDlg::OnEnableSwitchingClicked() {
  if (!RequireOpenDevice()) return;
  SendSwitching(m_hidDevice, true);
}

void CHID_PellamDlg::OnResetJ2Clicked() {
  if (!RequireOpenDevice()) return;
  if (!SendSwitching(m_hidDevice, false)) Message("Failed to disable blink pattern");
}

void CHID_PellamDlg::OnCalcDutyClicked() {
  if (!RequireOpenDevice()) return;
  if (ReadDutyCycle(m_hidDevice, m_dutyCycleJ2)) {
    UpdateData(false);
  } else {
    Message("Failed to retrieve blink statistics");
  }
}
