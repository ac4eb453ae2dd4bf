/*
 * Turns a udev action, subsystem and node path into the arrival or removal record the program's
 * device-interface handlers take, filling the header and the HID class GUID itself and returning
 * nullopt for anything it does not map.
 */
#include "hid/linux/hidraw_event.h"

#include <cstring>

#include "hid/hid_common.h"

std::optional<HidInterfaceEvent> TranslateHidrawEvent(const char* action, const char* subsystem,
                                                      const char* devnode) {
  if (action == nullptr || subsystem == nullptr || devnode == nullptr) return std::nullopt;
  if (std::strcmp(subsystem, "hidraw") != 0 || devnode[0] == '\0') return std::nullopt;

  HidInterfaceEvent event;
  if (std::strcmp(action, "add") == 0) {
    event.eventType = hid::kDeviceArrival;
  } else if (std::strcmp(action, "remove") == 0) {
    event.eventType = hid::kDeviceRemoveComplete;
  } else {
    return std::nullopt;  // change, bind, unbind, move, ...
  }
  // The size is always the fixed struct size; the node path goes in name, for example
  // "/dev/hidraw3".
  event.data.header.size = sizeof(hid::DevBroadcastDeviceInterface);
  event.data.header.deviceType = hid::kDeviceTypeInterface;
  event.data.header.reserved = 0;
  event.data.classGuid = hid::kHidInterfaceGuid;
  event.data.name = devnode;
  return event;
}
