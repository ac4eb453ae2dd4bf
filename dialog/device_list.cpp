// The list of attached switches, kept current through device events.
#include <optional>
#include <string>

#include "dialog/hid_pellam_dlg.h"
#include "protocol/plain_text.h"
#include "res/resource.h"
#include "control/switch_access.h"
#include "hid/switch_identity.h"

// The selected item's text is the path. Returns false, with path untouched, when nothing is
// selected.
bool CHID_PellamDlg::ReadSelectedPath(std::string& path) const {
  const int selected = m_deviceList->GetCurSel();
  if (selected < 0) return false;
  path = m_deviceList->GetLBText(selected);
  return true;
}

// Walks the library's indexes for the switch's vendor and product IDs. The first index whose
// readable path matches, comparing letters without case, wins. An index whose path cannot be read
// is skipped. Returns false, with index unchanged, when nothing matches.
bool CHID_PellamDlg::LookUpDeviceIndex(const std::string& path, uint32_t& index) const {
  // The count is asked again before every pass: devices may come and go.
  for (uint32_t i = 0; i < HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID); ++i) {
    const std::optional<std::string> candidate = control::ListedString(i, HID_STRING_PATH);
    if (candidate && protocol::SamePath(*candidate, path)) {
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
  // Read before ResetContent clears the selection, so the chosen switch can be found again.
  ReadSelectedPath(remembered);

  m_deviceList->ResetContent();
  for (uint32_t i = 0; i < HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID); ++i) {
    if (const std::optional<std::string> path = control::ListedString(i, HID_STRING_PATH)) {
      m_deviceList->AddString(*path);
    }
  }

  const int count = m_deviceList->GetCount();
  // Starts at 0: if the remembered path is no longer listed, the first item becomes selected.
  int keep = 0;
  for (int i = 0; i < count; ++i) {
    if (protocol::SamePath(m_deviceList->GetLBText(i), remembered)) {
      keep = i;
      break;
    }
  }
  // -1 clears the selection of an empty list.
  m_deviceList->SetCurSel(count > 0 ? keep : -1);
}

std::string CHID_PellamDlg::DeviceToolTip(int item) const {
  if (item < 0 || item >= m_deviceList->GetCount()) return {};
  const std::string path = m_deviceList->GetLBText(item);
  std::string text = "Path: " + path;

  // The switch is found by its path now: list positions and library indexes differ.
  uint32_t index = 0;
  // A path that is no longer attached gets the path line alone.
  if (!LookUpDeviceIndex(path, index)) return text;
  static constexpr struct {
    uint8_t type;
    const char* label;
  } kStrings[] = {{HID_STRING_SERIAL, "Serial number: "},
                  {HID_STRING_MANUFACTURER, "Manufacturer: "},
                  {HID_STRING_PRODUCT, "Product: "}};
  for (const auto& string : kStrings) {
    const std::optional<std::string> value = control::ListedString(index, string.type);
    // A string that is empty or cannot be read is left out, not shown as a bare label.
    if (value && !value->empty()) text.append("\n").append(string.label).append(*value);
  }
  return text;
}

// Command buttons start disabled because nothing is open yet. The list is filled before any event
// can arrive.
void CHID_PellamDlg::RegisterForDeviceEvents() {
  SetCommandButtonsEnabled(false);
  RefreshDeviceList();

  // The dialog holds the registration until its window goes.
  ReceiveDeviceEvents(control::HidInterfaceFilter(),
                      [this](uint32_t eventType, const hid::DevBroadcastDeviceInterface* record) {
                        OnDeviceChange(eventType, record);
                      });
}

void CHID_PellamDlg::OnDeviceListDropDown() { RefreshDeviceList(); }

void CHID_PellamDlg::OnDeviceListCloseUp() {
  std::string path;
  uint32_t index = 0;
  // A selection whose path has gone triggers a refresh. A path that is still attached keeps the
  // choice as made.
  if (ReadSelectedPath(path) && !LookUpDeviceIndex(path, index)) RefreshDeviceList();
}

bool CHID_PellamDlg::OnDeviceChange(uint32_t eventType,
                                    const hid::DevBroadcastDeviceInterface* record) {
  // Only arrivals and completed removals of device interfaces are handled. Every other event, or
  // one without a record, is answered true and ignored.
  if ((eventType != hid::kDeviceArrival && eventType != hid::kDeviceRemoveComplete) || !record ||
      record->header.deviceType != hid::kDeviceTypeInterface) {
    return true;
  }
  // Closes the open switch only when its own path matches the event's, so unplugging a different
  // switch leaves the connection in place.
  if (eventType == hid::kDeviceRemoveComplete && m_hidDevice) {
    const std::optional<std::string> open = control::OpenString(m_hidDevice, HID_STRING_PATH);
    if (open && protocol::SamePath(*open, control::EventPath(*record))) CloseDevice();
  }
  // Every handled event rebuilds the list, though the rebuild waits while the list is dropped
  // down.
  RefreshDeviceList();
  return true;
}
