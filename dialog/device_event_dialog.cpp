#include "dialog/device_event_dialog.h"

#include <memory>
#include <utility>

#include "ui/descriptor_watch.h"

namespace {
// A registration and the watch that reads its descriptor.
struct DeviceEvents : ui::Dialog::WindowBound {
  std::unique_ptr<hid::DeviceNotification> registration;
  std::unique_ptr<ui::DescriptorWatch> watch;
  // The watch reads the registration, so it ends first.
  ~DeviceEvents() override {
    watch.reset();
    registration.reset();
  }
};
}  // namespace

bool DeviceEventDialog::ReceiveDeviceEvents(const hid::DevBroadcastDeviceInterface& filter,
                                            hid::DeviceChangeHandler handler) {
  // The earlier registration ends before the new one hears anything.
  BindToWindow(nullptr);
  auto events = std::make_unique<DeviceEvents>();
  events->registration = hid::RegisterDeviceEvents(filter, std::move(handler));
  if (!events->registration) return false;
  // A source with a descriptor is read when the event loop sees it ready;
  // the watch ends before the registration, so the pointer stays good.
  if (events->registration->Fd() >= 0) {
    hid::DeviceNotification* registration = events->registration.get();
    events->watch =
        ui::WatchDescriptor(registration->Fd(), [registration] { registration->ReadPending(); });
  }
  BindToWindow(std::move(events));
  return true;
}
