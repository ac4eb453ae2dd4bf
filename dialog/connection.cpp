// Opening and closing the chosen switch, and the two looks that show it.
#include "dialog/hid_pellam_dlg.h"
#include "res/resource.h"
#include "control/switch_access.h"

void CHID_PellamDlg::SetCommandButtonsEnabled(bool enable) {
  for (int id : kCommandButtonIds) EnableDlgItem(id, enable);
}

void CHID_PellamDlg::ShowConnectedLook() {
  CheckDlgButton(IDC_CONNECT, true);
  SetItemText(IDC_CONNECT, "&Disconnect");
  m_deviceList->EnableWindow(false);
  SetCommandButtonsEnabled(true);
}

void CHID_PellamDlg::ShowDisconnectedLook() {
  CheckDlgButton(IDC_CONNECT, false);
  SetItemText(IDC_CONNECT, "&Connect");
  m_deviceList->EnableWindow(true);
  SetCommandButtonsEnabled(false);
}

bool CHID_PellamDlg::OpenSelectedDevice() {
  std::string path;
  uint32_t index = 0;
  // No selection, or the selected switch has gone: nothing to say.
  if (ReadSelectedPath(path) && LookUpDeviceIndex(path, index)) {
    m_hidDevice = control::OpenAt(index);
    if (m_hidDevice) {
      ShowConnectedLook();
      return true;
    }
    // The path is inserted as text, never used as a format.
    Message("Failed to connect to " + path + ".");
  }
  ShowDisconnectedLook();
  return false;
}

bool CHID_PellamDlg::CloseDevice() {
  const uint8_t status = HidDevice_Close(m_hidDevice);
  m_hidDevice = nullptr;  // the library frees the handle whatever it answers
  if (status != HID_DEVICE_SUCCESS) Message("Failed to disconnect.");
  ShowDisconnectedLook();
  return status == HID_DEVICE_SUCCESS;
}

void CHID_PellamDlg::OnConnectClicked() {
  if (IsDlgButtonChecked(IDC_CONNECT)) {
    CloseDevice();
  } else {
    m_connectFailed = !OpenSelectedDevice();
  }
}
