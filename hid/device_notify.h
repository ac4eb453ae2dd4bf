// Device-interface notifications: arrival and removal of HID interfaces,
// delivered on the user-interface thread. The hidapi build watches the
// kernel's hidraw nodes through libudev; the emulated build raises the same
// events when an emulated device is attached or detached.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "hid_device.h"

constexpr uint32_t DBT_DEVICEARRIVAL          = 0x8000;
constexpr uint32_t DBT_DEVICEREMOVECOMPLETE   = 0x8004;
constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

// Header of every broadcast record; deviceType says which record it is.
struct DevBroadcastHeader {
  uint32_t size = 0;
  uint32_t deviceType = 0;
  uint32_t reserved = 0;
};

// A device-interface record: the filter passed at registration, and the
// event data handed to the recipient (name = the interface's device path,
// the same text the library reports as string type 3).
struct DevBroadcastDeviceInterface {
  DevBroadcastHeader header;
  HidGuid classGuid{};
  QString name;
};

// Receives (event type, event data); data may be null for events without a record.
using DeviceChangeHandler =
    std::function<void(uint32_t eventType, const DevBroadcastDeviceInterface* data)>;

class DeviceNotification;
using HDEVNOTIFY = DeviceNotification*;

// Registers handler for the interfaces of filter.classGuid. Returns null when
// the filter is not a device-interface filter or the source cannot be opened.
HDEVNOTIFY RegisterDeviceNotification(const DevBroadcastDeviceInterface& filter,
                                      DeviceChangeHandler handler);
// Stops delivery and frees the registration; false for null.
bool UnregisterDeviceNotification(HDEVNOTIFY notification);
