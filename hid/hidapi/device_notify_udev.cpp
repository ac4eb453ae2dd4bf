// Device-interface notifications of the hidapi build: a libudev monitor on
// the hidraw subsystem, read when the Qt event loop sees its socket ready.

#include <libudev.h>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <cstring>
#include <memory>
#include <set>

#include "device_notify.h"
#include "hidraw_event.h"

class DeviceNotification {
 public:
  explicit DeviceNotification(DeviceChangeHandler handler) : handler_(std::move(handler)) {}
  DeviceNotification(const DeviceNotification&) = delete;
  DeviceNotification& operator=(const DeviceNotification&) = delete;

  ~DeviceNotification() {
    notifier_.reset();
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
  }

  // Opens the monitor and starts watching its socket; false if udev refuses.
  bool Start() {
    udev_ = udev_new();
    if (udev_ == nullptr) return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr) return false;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
      return false;
    }
    const int fd = udev_monitor_get_fd(monitor_);
    if (fd < 0) return false;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    return true;
  }

 private:
  // Takes one event per wake-up; the notifier fires again while more wait.
  void OnReadable() {
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (device == nullptr) return;
    const std::optional<HidInterfaceEvent> event =
        TranslateHidrawEvent(udev_device_get_action(device), udev_device_get_subsystem(device),
                             udev_device_get_devnode(device));
    udev_device_unref(device);
    if (!event || !handler_) return;
    // The handler may unregister this notification, so nothing of this
    // object is touched once it has been called.
    const DeviceChangeHandler handler = handler_;
    handler(event->eventType, &event->data);
  }

  DeviceChangeHandler handler_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
};

namespace {

// Live registrations, so that a stale or foreign handle is refused.
std::set<DeviceNotification*>& LiveNotifications() {
  static std::set<DeviceNotification*> live;
  return live;
}

bool SameGuid(const HidGuid& a, const HidGuid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotification(const DevBroadcastDeviceInterface& filter,
                                      DeviceChangeHandler handler) {
  if (filter.header.deviceType != DBT_DEVTYP_DEVICEINTERFACE) return nullptr;
  // hidraw nodes are HID interfaces only; another class has nothing to watch here.
  HidGuid hid{};
  HidDevice_GetHidGuid(&hid);
  if (!SameGuid(filter.classGuid, hid)) return nullptr;
  // Events are delivered by this thread's event loop; without one they never would be.
  if (QAbstractEventDispatcher::instance() == nullptr) return nullptr;

  auto notification = std::make_unique<DeviceNotification>(std::move(handler));
  if (!notification->Start()) return nullptr;
  DeviceNotification* raw = notification.release();
  LiveNotifications().insert(raw);
  return raw;
}

bool UnregisterDeviceNotification(HDEVNOTIFY notification) {
  if (LiveNotifications().erase(notification) == 0) return false;
  delete notification;
  return true;
}
