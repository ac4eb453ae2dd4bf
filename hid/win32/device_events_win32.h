// Device-interface notifications on Windows. A registration owns a
// message-only window on which RegisterDeviceNotificationW watches one
// interface class; the system sends it WM_DEVICECHANGE, which the thread's
// message loop (a dialog's modal loop, a GetMessage loop, or ReadPending)
// turns into calls of the handler.
#pragma once

#include <windows.h>

#include <optional>

#include "hid/device_notify.h"

namespace hid::win32 {

// What a WM_DEVICECHANGE says, when it is the arrival or removal of an
// interface of classGuid: the event type and the record, its name converted
// to UTF-8. Anything else (another event, no record, another record type,
// another class, a record too short for its name) is nullopt.
struct DeviceChange {
  uint32_t eventType = 0;
  DevBroadcastDeviceInterface record;
};
std::optional<DeviceChange> TranslateDeviceChange(WPARAM wParam, LPARAM lParam,
                                                  const HidGuid& classGuid);

// The window that receives a registration's WM_DEVICECHANGE; null for a
// registration that is not a Windows one.
HWND DeviceEventWindow(const DeviceNotification& notification);

}  // namespace hid::win32
