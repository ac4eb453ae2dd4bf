// The HID interface class as the tests of every backend meet it: the filter
// that registers for its device events, and the check of its GUID. Header
// only, so that the Windows build's tests use it too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "hid/device_notify.h"
#include "hid/hid_device.h"

// A filter for HID interfaces, as the dialog and tavolixctl register with.
inline hid::DevBroadcastDeviceInterface HidFilter() {
  hid::DevBroadcastDeviceInterface filter;
  filter.header = {32, hid::kDeviceTypeInterface, 0};
  HidDevice_GetHidGuid(&filter.classGuid);
  return filter;
}

// The GUID is the HID interface class, {4D1E55B2-F16F-11CF-88CB-001111000030}.
inline void ExpectHidInterfaceClass(const HidGuid& guid) {
  EXPECT_EQ(guid.data1, 0x4D1E55B2u);
  EXPECT_EQ(guid.data2, 0xF16F);
  EXPECT_EQ(guid.data3, 0x11CF);
  const uint8_t data4[8] = {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30};
  EXPECT_EQ(std::memcmp(guid.data4, data4, sizeof data4), 0);
}
