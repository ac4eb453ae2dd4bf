// Turns one udev event on a hidraw node into the device-interface event the
// program receives. Kept apart from the monitor so recorded events can be
// checked without a device.
#pragma once

#include <cstdint>
#include <optional>

#include "hid/device_notify.h"

struct HidInterfaceEvent {
  uint32_t eventType = 0;                 // hid::kDeviceArrival or hid::kDeviceRemoveComplete
  hid::DevBroadcastDeviceInterface data;  // HID class GUID, name = node path ("/dev/hidrawN")
};

// "add" becomes arrival and "remove" removal of a "hidraw" node; any other
// action or subsystem, or an event without a node path, gives nullopt.
// Any argument may be null.
std::optional<HidInterfaceEvent> TranslateHidrawEvent(const char* action, const char* subsystem,
                                                      const char* devnode);
