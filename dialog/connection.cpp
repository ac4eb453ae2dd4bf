// Opening and closing the chosen switch, and the two looks that show it.
#include "hid_pellam_dlg.h"
#include "resource.h"
#include "switch_identity.h"

namespace {
constexpr uint32_t INPUT_BUFFER_COUNT = 512;
constexpr uint32_t GET_REPORT_TIMEOUT_MS = 0;
constexpr uint32_t SET_REPORT_TIMEOUT_MS = 1000;
}  // namespace

void CHID_PellamDlg::SetCommandButtonsEnabled(bool enable) {
  for (int id : kCommandButtonIds) {
    if (QWidget* button = GetDlgItem(id)) button->setEnabled(enable);
  }
}

void CHID_PellamDlg::ShowConnectedLook() {
  auto* connect = Item<QPushButton>(IDC_CONNECT);
  connect->setChecked(true);
  connect->setText(QStringLiteral("&Disconnect"));
  m_deviceList->setEnabled(false);
  SetCommandButtonsEnabled(true);
}

void CHID_PellamDlg::ShowDisconnectedLook() {
  auto* connect = Item<QPushButton>(IDC_CONNECT);
  connect->setChecked(false);
  connect->setText(QStringLiteral("&Connect"));
  m_deviceList->setEnabled(true);
  SetCommandButtonsEnabled(false);
}

bool CHID_PellamDlg::OpenSelectedDevice() {
  QString path;
  uint32_t index = 0;
  // No selection, or the selected switch has gone: nothing to say.
  if (ReadSelectedPath(path) && LookUpDeviceIndex(path, index)) {
    if (HidDevice_Open(&m_hidDevice, index, SWITCH_VID, SWITCH_PID, INPUT_BUFFER_COUNT) ==
        HID_DEVICE_SUCCESS) {
      HidDevice_SetTimeouts(m_hidDevice, GET_REPORT_TIMEOUT_MS, SET_REPORT_TIMEOUT_MS);
      ShowConnectedLook();
      return true;
    }
    m_hidDevice = nullptr;
    // The path is inserted as text, never used as a format.
    Message(QStringLiteral("Failed to connect to ") + path + QStringLiteral("."));
  }
  ShowDisconnectedLook();
  return false;
}

bool CHID_PellamDlg::CloseDevice() {
  const uint8_t status = HidDevice_Close(m_hidDevice);
  m_hidDevice = nullptr;   // the library frees the handle whatever it answers
  if (status != HID_DEVICE_SUCCESS) Message(QStringLiteral("Failed to disconnect."));
  ShowDisconnectedLook();
  return status == HID_DEVICE_SUCCESS;
}

void CHID_PellamDlg::OnConnectClicked() {
  if (Item<QPushButton>(IDC_CONNECT)->isChecked()) {
    CloseDevice();
  } else {
    m_connectFailed = !OpenSelectedDevice();
  }
}
