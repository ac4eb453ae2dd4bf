// Dialog::ReceiveDeviceEvents, apart from the rest of the dialog: it
// is the one call into the HID backend, so only programs whose dialogs
// register for device events need one linked.
#include "descriptor_watch.h"
#include "dialog.h"

namespace ui {

bool Dialog::ReceiveDeviceEvents(const hid::DevBroadcastDeviceInterface& filter,
                                 hid::DeviceChangeHandler handler) {
  deviceEvents_.reset();
  auto events = std::make_unique<DeviceEvents>();
  events->registration = hid::RegisterDeviceEvents(filter, std::move(handler));
  if (!events->registration) return false;
  // A source with a descriptor is read when the event loop sees it ready;
  // the watch ends before the registration, so the pointer stays good.
  if (events->registration->Fd() >= 0) {
    hid::DeviceNotification* registration = events->registration.get();
    events->watch = WatchDescriptor(registration->Fd(), [registration] { registration->ReadPending(); });
  }
  deviceEvents_ = std::move(events);
  return true;
}

}  // namespace ui
