// Device-interface notifications of the hidapi build: a libudev monitor on
// the hidraw subsystem. Its socket is the descriptor the caller watches;
// ReadPending takes what the kernel has queued.

#include <libudev.h>

#include <memory>

#include "hid/device_notify.h"
#include "hid/hid_common.h"
#include "hid/linux/hidraw_event.h"

namespace {

class UdevNotification final : public hid::DeviceNotification {
 public:
  explicit UdevNotification(hid::DeviceChangeHandler handler) : handler_(std::move(handler)) {}

  ~UdevNotification() override {
    *alive_ = false;
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
  }

  // Opens the monitor; false if udev refuses.
  bool Start() {
    udev_ = udev_new();
    if (udev_ == nullptr) return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr) return false;
    return udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) >= 0 &&
           udev_monitor_enable_receiving(monitor_) >= 0 && udev_monitor_get_fd(monitor_) >= 0;
  }

  int Fd() const override { return udev_monitor_get_fd(monitor_); }

  // The monitor's socket does not block: receiving gives null once the queue
  // is empty. The handler may drop this registration, so after each call
  // nothing of this object is touched unless it is still alive.
  int ReadPending() override {
    const std::shared_ptr<bool> alive = alive_;
    const hid::DeviceChangeHandler handler = handler_;
    int delivered = 0;
    while (*alive) {
      udev_device* device = udev_monitor_receive_device(monitor_);
      if (device == nullptr) break;
      const std::optional<HidInterfaceEvent> event =
          TranslateHidrawEvent(udev_device_get_action(device), udev_device_get_subsystem(device),
                               udev_device_get_devnode(device));
      udev_device_unref(device);
      if (!event) continue;
      ++delivered;
      handler(event->eventType, &event->data);
    }
    return delivered;
  }

 private:
  hid::DeviceChangeHandler handler_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

namespace hid {

std::unique_ptr<DeviceNotification> RegisterDeviceEvents(const DevBroadcastDeviceInterface& filter,
                                                         DeviceChangeHandler handler) {
  if (filter.header.deviceType != kDeviceTypeInterface || !handler) return nullptr;
  // hidraw nodes are HID interfaces only; another class has nothing to watch here.
  if (!SameGuid(filter.classGuid, kHidInterfaceGuid)) return nullptr;

  auto notification = std::make_unique<UdevNotification>(std::move(handler));
  if (!notification->Start()) return nullptr;
  return notification;
}

}  // namespace hid
