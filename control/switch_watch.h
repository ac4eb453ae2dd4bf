// Following switches being plugged in and unplugged, for any front end: the
// library's device events turned into arrivals and removals of switches,
// each with its identity. The caller's own loop decides when events are
// read, as with any registration (hid/device_notify.h).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "hid/device_notify.h"
#include "control/switch_control.h"

namespace control {

class SwitchWatch {
 public:
  enum class Change { Arrival, Removal };
  // An arrival carries the switch as listed then (index set); a removal the
  // identity it had. The handler may destroy the watch.
  using Handler = std::function<void(Change change, const SwitchIdentity& identity)>;

  // Lists the attached switches, then registers for device events of the HID
  // class. Null when the system's source of device events cannot be opened.
  static std::unique_ptr<SwitchWatch> Start(Handler handler);

  SwitchWatch(const SwitchWatch&) = delete;
  SwitchWatch& operator=(const SwitchWatch&) = delete;

  // The registration: wait for Fd() to turn readable when it has one (else
  // events come by themselves, or through the thread's message loop), then
  // call ReadPending().
  hid::DeviceNotification& Events() { return *events_; }
  // The switches attached now, as far as the events have told.
  const std::vector<SwitchIdentity>& Known() const { return known_; }

 private:
  explicit SwitchWatch(Handler handler) : handler_(std::move(handler)) {}
  void OnDeviceEvent(uint32_t type, const hid::DevBroadcastDeviceInterface* record);

  Handler handler_;
  std::vector<SwitchIdentity> known_;
  std::unique_ptr<hid::DeviceNotification> events_;
};

}  // namespace control
