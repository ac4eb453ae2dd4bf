// The HID interface class as the tests of every backend meet it: the filter
// that registers for its device events. Header only, so that the Windows
// build's tests use it too.
#pragma once

#include "device_notify.h"
#include "hid_device.h"

// A filter for HID interfaces, as the dialog and tavolixctl register with.
inline hid::DevBroadcastDeviceInterface HidFilter() {
  hid::DevBroadcastDeviceInterface filter;
  filter.header = {32, hid::kDeviceTypeInterface, 0};
  HidDevice_GetHidGuid(&filter.classGuid);
  return filter;
}
