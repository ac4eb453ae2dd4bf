// A HID library whose every answer is read from a byte script: device
// counts, statuses, path bytes (with or without a NUL, of any length),
// report lengths from 0 to 65535, report contents. It stands in for the real
// backends in the library-answers fuzzer, so the program meets answers that
// no emulated switch would give. It still checks what the program hands it:
// buffers are touched up to bufferSize (ASan sees a claim larger than the
// buffer), and a report that breaks the protocol's own rules traps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hid/device_notify.h"
#include "hid/hid_device.h"

namespace scripted_hid {

// The bytes still to be read. Once they run out every read gives 0, which
// the library answers as success with nothing attached.
class Script {
 public:
  Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  // A device path: one of a few well-known paths (in either letter case, so
  // that paths from different answers can match), or raw bytes of any
  // length, NULs and bytes that are not valid text included.
  std::string Path();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Starts answering from script; forgets all handles of an earlier script.
void Begin(Script* script);
// Handles opened and not yet closed.
size_t OpenHandles();
bool IsLive(HID_DEVICE device);
// Registrations for device events not yet dropped.
size_t Registrations();
// Delivers a device event to every live registration.
void RaiseDeviceEvent(uint32_t eventType, const hid::DevBroadcastDeviceInterface* record);

}  // namespace scripted_hid
