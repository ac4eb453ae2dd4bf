// The list of attached switches, kept current through device events.
#include <cstring>

#include "device_path.h"
#include "hid_pellam_dlg.h"
#include "resource.h"
#include "switch_identity.h"
#include "text.h"

namespace {
// USB strings are at most 126 UTF-16 units, at most 3 bytes each in UTF-8.
constexpr uint32_t kUsbStringBufferSize = 512;

// UTF-8 keeps ASCII letters as single bytes, so folding bytes folds letters.
char FoldAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Path of device `index` in the current enumeration, if it can be read.
bool FetchDevicePath(uint32_t index, std::string& path) {
  char buffer[MAX_PATH_STRING] = {};
  if (HidDevice_GetHidString(index, SWITCH_VID, SWITCH_PID, HID_STRING_PATH, buffer,
                             MAX_PATH_STRING) != HID_DEVICE_SUCCESS) {
    return false;
  }
  path = PathFromLibrary(buffer, sizeof buffer);
  return true;
}
}  // namespace

std::string PathFromLibrary(const char* buffer, size_t bufferSize) {
  return ui::LocalToUtf8(std::string_view(buffer, strnlen(buffer, bufferSize)));
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) return false;
  }
  return true;
}

bool CHID_PellamDlg::ReadSelectedPath(std::string& path) const {
  const int selected = m_deviceList->GetCurSel();
  if (selected < 0) return false;
  path = m_deviceList->GetLBText(selected);
  return true;
}

bool CHID_PellamDlg::LookUpDeviceIndex(const std::string& path, uint32_t& index) const {
  // The count is asked again before every pass: devices may come and go.
  for (uint32_t i = 0; i < HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID); ++i) {
    std::string candidate;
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
  if (m_deviceList->GetDroppedState()) return;

  std::string remembered;
  ReadSelectedPath(remembered);

  m_deviceList->ResetContent();
  for (uint32_t i = 0; i < HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID); ++i) {
    std::string path;
    if (FetchDevicePath(i, path)) m_deviceList->AddString(path);
  }

  const int count = m_deviceList->GetCount();
  int keep = 0;
  for (int i = 0; i < count; ++i) {
    if (SamePath(m_deviceList->GetLBText(i), remembered)) {
      keep = i;
      break;
    }
  }
  m_deviceList->SetCurSel(count > 0 ? keep : -1);
}

std::string CHID_PellamDlg::DeviceToolTip(int item) const {
  if (item < 0 || item >= m_deviceList->GetCount()) return {};
  const std::string path = m_deviceList->GetLBText(item);
  std::string text = "Path: " + path;

  // The switch is found by its path now: list positions and library indexes differ.
  uint32_t index = 0;
  if (!LookUpDeviceIndex(path, index)) return text;
  static constexpr struct {
    uint8_t type;
    const char* label;
  } kStrings[] = {{HID_STRING_SERIAL, "Serial number: "},
                  {HID_STRING_MANUFACTURER, "Manufacturer: "},
                  {HID_STRING_PRODUCT, "Product: "}};
  for (const auto& string : kStrings) {
    char buffer[kUsbStringBufferSize] = {};
    if (HidDevice_GetHidString(index, SWITCH_VID, SWITCH_PID, string.type, buffer,
                               kUsbStringBufferSize) != HID_DEVICE_SUCCESS) {
      continue;
    }
    const std::string value(buffer, strnlen(buffer, sizeof buffer));
    if (!value.empty()) text.append("\n").append(string.label).append(value);
  }
  return text;
}

void CHID_PellamDlg::RegisterForDeviceEvents() {
  SetCommandButtonsEnabled(false);
  RefreshDeviceList();

  hid::DevBroadcastDeviceInterface filter;
  filter.header.size = 32;
  filter.header.deviceType = hid::kDeviceTypeInterface;
  filter.header.reserved = 0;
  HidDevice_GetHidGuid(&filter.classGuid);
  // The dialog holds the registration until its window goes.
  ReceiveDeviceEvents(
      filter, [this](uint32_t eventType, const hid::DevBroadcastDeviceInterface* record) {
        OnDeviceChange(eventType, record);
      });
}

void CHID_PellamDlg::OnDeviceListDropDown() { RefreshDeviceList(); }

void CHID_PellamDlg::OnDeviceListCloseUp() {
  std::string path;
  uint32_t index = 0;
  if (ReadSelectedPath(path) && !LookUpDeviceIndex(path, index)) RefreshDeviceList();
}

bool CHID_PellamDlg::OnDeviceChange(uint32_t eventType,
                                    const hid::DevBroadcastDeviceInterface* record) {
  if ((eventType != hid::kDeviceArrival && eventType != hid::kDeviceRemoveComplete) || !record ||
      record->header.deviceType != hid::kDeviceTypeInterface) {
    return true;
  }
  const std::string& name = record->name;

  if (eventType == hid::kDeviceRemoveComplete && m_hidDevice) {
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
