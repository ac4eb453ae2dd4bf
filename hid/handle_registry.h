// The open devices of the HID library's builds, each behind an opaque
// HID_DEVICE handle, and the handle checks their HidDevice_* calls have in
// common. A handle is a number that is never reused, so a
// closed handle, or one that never came from Open, is always recognised and
// never reaches a freed device. Nothing here locks: the library is called
// from one thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "hid_device.h"
#include "hid_status.h"

namespace hid {

template <typename Device>
class HandleRegistry {
 public:
  // Handles are first, first + step, first + 2 * step, ...; first is not 0,
  // the null handle.
  explicit HandleRegistry(uintptr_t first = 1, uintptr_t step = 1) : next_(first), step_(step) {}

  HID_DEVICE Add(std::unique_ptr<Device> device) {
    const uintptr_t key = next_;
    next_ += step_;
    devices_.emplace(key, std::move(device));
    return reinterpret_cast<HID_DEVICE>(key);
  }

  // The device behind handle; nullptr for a null, closed or foreign handle.
  Device* Find(HID_DEVICE handle) const {
    const auto it = devices_.find(reinterpret_cast<uintptr_t>(handle));
    return it == devices_.end() ? nullptr : it->second.get();
  }

  // Takes the device behind handle out; nullptr when handle is not open.
  std::unique_ptr<Device> Remove(HID_DEVICE handle) {
    const auto it = devices_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == devices_.end()) return nullptr;
    std::unique_ptr<Device> device = std::move(it->second);
    devices_.erase(it);
    return device;
  }

  // Frees every device still open; handles go on from where they were.
  void Clear() { devices_.clear(); }

  // Number of open devices.
  size_t Size() const { return devices_.size(); }

  // The first open device, in the order they were added, for which
  // match(const Device&) holds; nullptr when there is none.
  template <typename Match>
  Device* FindIf(Match match) const {
    for (const auto& [key, device] : devices_) {
      if (match(*device)) return device.get();
    }
    return nullptr;
  }

 private:
  std::map<uintptr_t, std::unique_ptr<Device>> devices_;
  uintptr_t next_;
  uintptr_t step_;
};

// HidDevice_SetTimeouts: keeps both report timeouts of an open device
// (Device has getReportTimeoutMs and setReportTimeoutMs); any other handle
// is ignored.
template <typename Device>
void StoreTimeouts(const HandleRegistry<Device>& handles, HID_DEVICE handle,
                   uint32_t getReportTimeoutMs, uint32_t setReportTimeoutMs) {
  if (Device* device = handles.Find(handle)) {
    device->getReportTimeoutMs = getReportTimeoutMs;
    device->setReportTimeoutMs = setReportTimeoutMs;
  }
}

// HidDevice_Close: the device is closed and freed as it leaves the registry.
template <typename Device>
uint8_t CloseDevice(HandleRegistry<Device>& handles, HID_DEVICE handle) {
  return handles.Remove(handle) != nullptr ? HID_DEVICE_SUCCESS : HID_STATUS_BAD_HANDLE;
}

// The open device a call that reads or writes buffer works on, or, with
// device null, the status it answers: a bad handle first, then a null or
// empty buffer.
template <typename Device>
struct BufferTarget {
  Device* device;
  uint8_t status;
};

template <typename Device>
BufferTarget<Device> FindForBuffer(const HandleRegistry<Device>& handles, HID_DEVICE handle,
                                   const void* buffer, uint32_t bufferSize) {
  Device* device = handles.Find(handle);
  if (device == nullptr) return {nullptr, HID_STATUS_BAD_HANDLE};
  if (buffer == nullptr || bufferSize == 0) return {nullptr, HID_STATUS_BAD_ARGUMENT};
  return {device, HID_DEVICE_SUCCESS};
}

}  // namespace hid
