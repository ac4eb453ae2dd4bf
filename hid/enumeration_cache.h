// One enumeration of the devices with a vendor and product serves every call
// of the HID library for as long as the system has the same devices. A pass
// over the devices asks for the count before each index and then the string
// at that index, so enumerating on every call would cost a full enumeration
// (and, on Windows, an open of every HID device) twice per device. Instead
// each call takes a snapshot of the devices there are, whatever is cheap on
// the platform (Linux: the hidraw class directory; Windows: the system's
// list of device names), and enumerates again only when it differs from the
// snapshot taken with the enumeration held, or when another vendor and
// product is asked for. The snapshot is taken before enumerating, so a device
// that arrives in between makes the next call enumerate again: the devices
// reported are never older than the system's own list, whether or not a
// device event has been delivered yet, and the indexes and paths that one
// pass sees all come from one enumeration.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace hid {

// Enumeration is constructed from (vid, pid) and enumerates; Snapshot
// compares with ==. Calls may come from several threads at once: one
// enumerates while the others wait for it and then share what it found, and
// an enumeration handed out stays whole for as long as its holder keeps it,
// also when another call has replaced it meanwhile.
template <typename Enumeration, typename Snapshot>
class EnumerationCache {
 public:
  // The enumeration for vid and pid, given the snapshot taken just now
  // (nullopt when it could not be taken: an enumeration made then is never
  // reused).
  std::shared_ptr<const Enumeration> Current(uint16_t vid, uint16_t pid,
                                             std::optional<Snapshot> now) {
    const std::lock_guard lock(mutex_);
    if (!current_ || vid != vid_ || pid != pid_ || !now || !takenWith_ || *now != *takenWith_) {
      current_.reset();  // let go of the old one first, where nobody else holds it
      current_ = std::make_shared<const Enumeration>(vid, pid);
      vid_ = vid;
      pid_ = pid;
      takenWith_ = std::move(now);
    }
    return current_;
  }

  void Clear() {
    const std::lock_guard lock(mutex_);
    current_.reset();
    takenWith_.reset();
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<const Enumeration> current_;
  uint16_t vid_ = 0;
  uint16_t pid_ = 0;
  std::optional<Snapshot> takenWith_;
};

}  // namespace hid
