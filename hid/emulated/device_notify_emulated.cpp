// Device-interface notifications of the emulated build: each registration is
// a listener on the switch bank, turning attach and detach into arrival and
// removal events with the device's path, delivered synchronously.
#include <memory>
#include <set>

#include "device_notify.h"
#include "emulated_bank_impl.h"

class DeviceNotification {
 public:
  explicit DeviceNotification(int listenerId) : listenerId_(listenerId) {}
  int listenerId() const { return listenerId_; }

 private:
  int listenerId_;
};

namespace {

// Registrations not yet dropped, so a stale or foreign pointer is refused
// without being dereferenced. Never destroyed, like the bank.
std::set<HDEVNOTIFY>& LiveRegistrations() {
  static auto* const live = new std::set<HDEVNOTIFY>();
  return *live;
}

DevBroadcastDeviceInterface InterfaceRecord(const std::string& path) {
  DevBroadcastDeviceInterface record;
  record.name = QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
  // Size as the record would have with its name in 16-bit characters and a NUL.
  record.header.size = static_cast<uint32_t>(sizeof(DevBroadcastHeader) + sizeof(HidGuid) +
                                             (record.name.size() + 1) * sizeof(char16_t));
  record.header.deviceType = DBT_DEVTYP_DEVICEINTERFACE;
  record.header.reserved = 0;
  record.classGuid = kHidInterfaceGuid;
  return record;
}

}  // namespace

// Every emulated device is a HID interface: a filter for another interface
// class registers fine but never hears anything.
HDEVNOTIFY RegisterDeviceNotification(const DevBroadcastDeviceInterface& filter,
                                      DeviceChangeHandler handler) {
  if (filter.header.deviceType != DBT_DEVTYP_DEVICEINTERFACE || !handler) {
    return nullptr;
  }
  const bool hidClass = SameGuid(filter.classGuid, kHidInterfaceGuid);
  // The listener owns its own copy of the handler, so a handler that drops its
  // registration while it runs does not destroy itself.
  const int id = EmulatedSwitchBank::Instance().AddListener(
      [hidClass, handler = std::move(handler)](bool arrived, const std::string& path) {
        if (!hidClass) {
          return;
        }
        const DevBroadcastDeviceInterface record = InterfaceRecord(path);
        handler(arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, &record);
      });
  auto notification = std::make_unique<DeviceNotification>(id);
  LiveRegistrations().insert(notification.get());
  return notification.release();
}

bool UnregisterDeviceNotification(HDEVNOTIFY notification) {
  auto& live = LiveRegistrations();
  const auto it = live.find(notification);
  if (it == live.end()) {
    return false;
  }
  live.erase(it);
  EmulatedSwitchBank::Instance().RemoveListener(notification->listenerId());
  delete notification;
  return true;
}
