// The list of attached switches, kept current through device events.
#include <cstring>

#include "device_path.h"
#include "hid_pellam_dlg.h"
#include "resource.h"
#include "switch_identity.h"

namespace {
char16_t FoldAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

// Path of device `index` in the current enumeration, if it can be read.
bool FetchDevicePath(uint32_t index, QString& path) {
  char buffer[MAX_PATH_STRING] = {};
  if (HidDevice_GetHidString(index, SWITCH_VID, SWITCH_PID, HID_STRING_PATH, buffer,
                             MAX_PATH_STRING) != HID_DEVICE_SUCCESS) {
    return false;
  }
  path = PathFromLibrary(buffer, sizeof buffer);
  return true;
}
}  // namespace

QString PathFromLibrary(const char* buffer, size_t bufferSize) {
  return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(strnlen(buffer, bufferSize)));
}

bool SamePath(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (FoldAsciiLetter(a[i].unicode()) != FoldAsciiLetter(b[i].unicode())) return false;
  }
  return true;
}

bool CHID_PellamDlg::ReadSelectedPath(QString& path) const {
  const int selected = m_deviceList->currentIndex();
  if (selected < 0) return false;
  path = m_deviceList->itemText(selected);
  return true;
}

bool CHID_PellamDlg::LookUpDeviceIndex(const QString& path, uint32_t& index) const {
  // The count is asked again before every pass: devices may come and go.
  for (uint32_t i = 0; i < HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID); ++i) {
    QString candidate;
    if (!FetchDevicePath(i, candidate)) continue;
    if (SamePath(candidate, path)) {
      index = i;
      return true;
    }
  }
  return false;
}

void CHID_PellamDlg::RefreshDeviceList() {
  // The person is choosing from the open list: leave it alone.
  if (m_deviceList->IsDroppedDown()) return;

  QString remembered;
  ReadSelectedPath(remembered);

  m_deviceList->clear();
  for (uint32_t i = 0; i < HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID); ++i) {
    QString path;
    if (FetchDevicePath(i, path)) m_deviceList->addItem(path);
  }

  int keep = 0;
  for (int i = 0; i < m_deviceList->count(); ++i) {
    if (SamePath(m_deviceList->itemText(i), remembered)) {
      keep = i;
      break;
    }
  }
  m_deviceList->setCurrentIndex(m_deviceList->count() > 0 ? keep : -1);
}

void CHID_PellamDlg::RegisterForDeviceEvents() {
  SetCommandButtonsEnabled(false);
  RefreshDeviceList();

  DevBroadcastDeviceInterface filter;
  filter.header.size = 32;
  filter.header.deviceType = DBT_DEVTYP_DEVICEINTERFACE;
  filter.header.reserved = 0;
  HidDevice_GetHidGuid(&filter.classGuid);
  m_devNotify = RegisterDeviceNotification(
      filter, [this](uint32_t eventType, const DevBroadcastDeviceInterface* record) {
        OnDeviceChange(eventType, record);
      });
}

void CHID_PellamDlg::OnDeviceListDropDown() { RefreshDeviceList(); }

void CHID_PellamDlg::OnDeviceListCloseUp() {
  QString path;
  uint32_t index = 0;
  if (ReadSelectedPath(path) && !LookUpDeviceIndex(path, index)) RefreshDeviceList();
}

bool CHID_PellamDlg::OnDeviceChange(uint32_t eventType, const DevBroadcastDeviceInterface* record) {
  if ((eventType != DBT_DEVICEARRIVAL && eventType != DBT_DEVICEREMOVECOMPLETE) || !record ||
      record->header.deviceType != DBT_DEVTYP_DEVICEINTERFACE) {
    return true;
  }
  const QString name = record->name;

  if (eventType == DBT_DEVICEREMOVECOMPLETE && m_hidDevice) {
    char buffer[MAX_PATH_STRING] = {};
    if (HidDevice_GetString(m_hidDevice, HID_STRING_PATH, buffer, MAX_PATH_STRING) ==
            HID_DEVICE_SUCCESS &&
        SamePath(PathFromLibrary(buffer, sizeof buffer), name)) {
      CloseDevice();
    }
  }
  RefreshDeviceList();
  return true;
}
