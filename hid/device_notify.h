// Device-interface notifications: arrival and removal of HID interfaces.
// Toolkit-free: a registration hands each event to its handler, and the
// caller's own loop decides when. The hidapi build watches hidraw nodes
// through a libudev monitor: the caller watches Fd() for input (poll(), a
// QSocketNotifier, ...) and then calls ReadPending(). The emulated build calls
// the handler at once, as a device is attached or detached, and has no
// descriptor. A Windows build delivers through the thread's message loop.
// Every name is in namespace hid, so <windows.h> and <dbt.h> can sit beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hid/hid_device.h"

namespace hid {

// Event types.
constexpr uint32_t kDeviceArrival = 0x8000;         // an interface arrived
constexpr uint32_t kDeviceRemoveComplete = 0x8004;  // an interface has gone
// Record type of a device-interface record.
constexpr uint32_t kDeviceTypeInterface = 5;

// Header of every broadcast record; deviceType says which record it is.
struct DevBroadcastHeader {
  uint32_t size = 0;
  uint32_t deviceType = 0;
  uint32_t reserved = 0;
};

// A device-interface record: the filter passed at registration, and the
// event data handed to the handler (name = the interface's device path in
// UTF-8, the same path the library reports as string type 3).
struct DevBroadcastDeviceInterface {
  DevBroadcastHeader header;
  HidGuid classGuid{};
  std::string name;
};

// Receives (event type, event data); data may be null for events without a record.
using DeviceChangeHandler =
    std::function<void(uint32_t eventType, const DevBroadcastDeviceInterface* data)>;

// One registration. Destroying it stops delivery; a handler may destroy its
// own registration while it runs.
class DeviceNotification {
 public:
  virtual ~DeviceNotification() = default;
  // Descriptor that turns readable while events wait; -1 when this source
  // delivers by itself (emulated: at once; Windows: through the message loop).
  virtual int Fd() const = 0;
  // Hands every waiting event to the handler, in order, and returns how many
  // it delivered. Never blocks; 0 when nothing waits.
  virtual int ReadPending() = 0;

 protected:
  DeviceNotification() = default;
  DeviceNotification(const DeviceNotification&) = delete;
  DeviceNotification& operator=(const DeviceNotification&) = delete;
};

// Registers handler for the interfaces of filter.classGuid. Null when the
// filter is not a device-interface filter, the handler is empty, or the
// system's source cannot be opened.
std::unique_ptr<DeviceNotification> RegisterDeviceEvents(const DevBroadcastDeviceInterface& filter,
                                                         DeviceChangeHandler handler);

}  // namespace hid
