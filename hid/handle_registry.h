// The open devices of the HID library's builds, each behind an opaque
// HID_DEVICE handle, and the handle checks their HidDevice_* calls have in
// common. A handle is a number that is never reused, so a
// closed handle, or one that never came from Open, is always recognised and
// never reaches a freed device. The registry may be used from several
// threads at once: a device found is shared with the caller, so a handle
// closed on one thread while another works on its device frees the device
// only once that work is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "hid/hid_device.h"
#include "hid/hid_status.h"

namespace hid {

template <typename Device>
class HandleRegistry {
 public:
  // Handles are first, first + step, first + 2 * step, ...; first is not 0,
  // the null handle.
  explicit HandleRegistry(uintptr_t first = 1, uintptr_t step = 1) : next_(first), step_(step) {}

  HID_DEVICE Add(std::shared_ptr<Device> device) {
    const std::lock_guard lock(mutex_);
    const uintptr_t key = next_;
    next_ += step_;
    devices_.emplace(key, std::move(device));
    return reinterpret_cast<HID_DEVICE>(key);
  }

  // The device behind handle; null for a null, closed or foreign handle.
  std::shared_ptr<Device> Find(HID_DEVICE handle) const {
    const std::lock_guard lock(mutex_);
    const auto it = devices_.find(reinterpret_cast<uintptr_t>(handle));
    return it == devices_.end() ? nullptr : it->second;
  }

  // Takes the device behind handle out; null when handle is not open. The
  // device goes with the last holder of it.
  std::shared_ptr<Device> Remove(HID_DEVICE handle) {
    const std::lock_guard lock(mutex_);
    const auto it = devices_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == devices_.end()) return nullptr;
    std::shared_ptr<Device> device = std::move(it->second);
    devices_.erase(it);
    return device;
  }

  // Lets go of every device still open; handles go on from where they were.
  void Clear() {
    std::map<uintptr_t, std::shared_ptr<Device>> devices;
    {
      const std::lock_guard lock(mutex_);
      devices.swap(devices_);
    }
    // The devices close here, outside the lock.
  }

  // Number of open devices.
  size_t Size() const {
    const std::lock_guard lock(mutex_);
    return devices_.size();
  }

  // The first open device, in the order they were added, for which
  // match(const Device&) holds; null when there is none. match runs with
  // the registry locked: it must not call back into it.
  template <typename Match>
  std::shared_ptr<Device> FindIf(Match match) const {
    const std::lock_guard lock(mutex_);
    for (const auto& [key, device] : devices_) {
      if (match(*device)) return device;
    }
    return nullptr;
  }

 private:
  mutable std::mutex mutex_;
  std::map<uintptr_t, std::shared_ptr<Device>> devices_;
  uintptr_t next_;
  uintptr_t step_;
};

// HidDevice_SetTimeouts: keeps both report timeouts of an open device
// (Device has getReportTimeoutMs and setReportTimeoutMs, atomic where a
// transfer on another thread reads them); any other handle is ignored.
template <typename Device>
void StoreTimeouts(const HandleRegistry<Device>& handles, HID_DEVICE handle,
                   uint32_t getReportTimeoutMs, uint32_t setReportTimeoutMs) {
  if (const std::shared_ptr<Device> device = handles.Find(handle)) {
    device->getReportTimeoutMs = getReportTimeoutMs;
    device->setReportTimeoutMs = setReportTimeoutMs;
  }
}

// HidDevice_Close: the device is closed and freed as it leaves the
// registry, or, while a call on another thread still works on it, as that
// call ends.
template <typename Device>
uint8_t CloseDevice(HandleRegistry<Device>& handles, HID_DEVICE handle) {
  return handles.Remove(handle) != nullptr ? HID_DEVICE_SUCCESS : HID_STATUS_BAD_HANDLE;
}

// The open device a call that reads or writes buffer works on, or, with
// device null, the status it answers: a bad handle first, then a null or
// empty buffer.
template <typename Device>
struct BufferTarget {
  std::shared_ptr<Device> device;
  uint8_t status;
};

template <typename Device>
BufferTarget<Device> FindForBuffer(const HandleRegistry<Device>& handles, HID_DEVICE handle,
                                   const void* buffer, uint32_t bufferSize) {
  std::shared_ptr<Device> device = handles.Find(handle);
  if (device == nullptr) return {nullptr, HID_STATUS_BAD_HANDLE};
  if (buffer == nullptr || bufferSize == 0) return {nullptr, HID_STATUS_BAD_ARGUMENT};
  return {device, HID_DEVICE_SUCCESS};
}

}  // namespace hid
