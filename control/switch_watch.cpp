#include "control/switch_watch.h"

#include <algorithm>
#include <string>

#include "protocol/plain_text.h"
#include "control/switch_access.h"

namespace control {

std::unique_ptr<SwitchWatch> SwitchWatch::Start(Handler handler) {
  std::unique_ptr<SwitchWatch> watch(new SwitchWatch(std::move(handler)));
  watch->known_ = ListSwitches();
  SwitchWatch* self = watch.get();
  watch->events_ = hid::RegisterDeviceEvents(
      HidInterfaceFilter(), [self](uint32_t type, const hid::DevBroadcastDeviceInterface* record) {
        self->OnDeviceEvent(type, record);
      });
  if (!watch->events_) return nullptr;
  return watch;
}

// A switch is reported once when it is first seen after an arrival event
// (udev may repeat an event), and once when the removal of its path comes.
// The handler is called through a copy, last: it may end the watch.
void SwitchWatch::OnDeviceEvent(uint32_t type, const hid::DevBroadcastDeviceInterface* record) {
  if (record == nullptr || record->header.deviceType != hid::kDeviceTypeInterface) return;
  const std::string path = EventPath(*record);
  const auto known = std::find_if(known_.begin(), known_.end(), [&](const SwitchIdentity& s) {
    return protocol::SamePath(s.path, path);
  });
  if (type == hid::kDeviceArrival) {
    if (known != known_.end()) return;
    for (const SwitchIdentity& s : ListSwitches()) {
      if (protocol::SamePath(s.path, path)) {
        known_.push_back(s);
        const Handler handler = handler_;
        handler(Change::Arrival, s);
        return;
      }
    }
  } else if (type == hid::kDeviceRemoveComplete) {
    if (known == known_.end()) return;
    const SwitchIdentity gone = *known;
    known_.erase(known);
    const Handler handler = handler_;
    handler(Change::Removal, gone);
  }
}

}  // namespace control
