// Device-interface notifications of the emulated build: each registration is
// a listener on the switch bank, turning attach and detach into arrival and
// removal events with the device's path, delivered at once. There is no
// descriptor to watch. The bank's paths are 8-bit text, taken as UTF-8.
#include <memory>

#include "hid/device_notify.h"
#include "hid/emulated/emulated_bank_impl.h"
#include "hid/hid_common.h"

namespace {

hid::DevBroadcastDeviceInterface InterfaceRecord(const std::string& path) {
  hid::DevBroadcastDeviceInterface record;
  record.name = path;
  // Size as the record would have with its name in 16-bit characters and a NUL.
  record.header.size = static_cast<uint32_t>(sizeof(hid::DevBroadcastHeader) + sizeof(HidGuid) +
                                             (path.size() + 1) * sizeof(char16_t));
  record.header.deviceType = hid::kDeviceTypeInterface;
  record.header.reserved = 0;
  record.classGuid = hid::kHidInterfaceGuid;
  return record;
}

class EmulatedNotification final : public hid::DeviceNotification {
 public:
  explicit EmulatedNotification(int listenerId) : listenerId_(listenerId) {}
  ~EmulatedNotification() override { EmulatedSwitchBank::Instance().RemoveListener(listenerId_); }

  int Fd() const override { return -1; }
  int ReadPending() override { return 0; }  // everything was delivered as it happened

 private:
  int listenerId_;
};

}  // namespace

namespace hid {

// Every emulated device is a HID interface: a filter for another interface
// class registers fine but never hears anything.
std::unique_ptr<DeviceNotification> RegisterDeviceEvents(const DevBroadcastDeviceInterface& filter,
                                                         DeviceChangeHandler handler) {
  if (filter.header.deviceType != kDeviceTypeInterface || !handler) {
    return nullptr;
  }
  const bool hidClass = SameGuid(filter.classGuid, kHidInterfaceGuid);
  // The listener owns its own copy of the handler, and the bank calls it
  // through a copy, so a handler that drops its registration while it runs
  // does not destroy itself.
  const int id = EmulatedSwitchBank::Instance().AddListener(
      [hidClass, handler = std::move(handler)](bool arrived, const std::string& path) {
        if (!hidClass) {
          return;
        }
        const DevBroadcastDeviceInterface record = InterfaceRecord(path);
        handler(arrived ? kDeviceArrival : kDeviceRemoveComplete, &record);
      });
  return std::make_unique<EmulatedNotification>(id);
}

}  // namespace hid
