// A dialog that hears device events: the HID library's device-event
// registration, kept while the dialog's window lasts. Here because both the
// dialog layer and the HID library are known here; ui/ knows no HID.
#pragma once

#include "hid/device_notify.h"
#include "ui/dialog.h"

class DeviceEventDialog : public ui::Dialog {
 public:
  using ui::Dialog::Dialog;

  // True while a registration made by ReceiveDeviceEvents lasts.
  bool IsRegisteredForDeviceEvents() const { return HasWindowBound(); }

 protected:
  // Hands device-interface events of filter's class to handler until the
  // window goes, or at the latest until this object does: the dialog owns the
  // registration, so a handler may use `this` freely. Where the events come
  // through a descriptor, the event loop reads them as they come. Replaces an
  // earlier registration; false (and none kept) when the system refused.
  // (Named apart from <windows.h>'s RegisterDeviceNotification macro.)
  bool ReceiveDeviceEvents(const hid::DevBroadcastDeviceInterface& filter,
                           hid::DeviceChangeHandler handler);
};
