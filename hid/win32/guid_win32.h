// The library's HidGuid and the system's GUID hold the same four fields;
// these convert one to the other.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "hid/hid_device.h"

namespace hid::win32 {

inline GUID ToSystemGuid(const HidGuid& guid) {
  GUID system{};
  system.Data1 = guid.data1;
  system.Data2 = guid.data2;
  system.Data3 = guid.data3;
  std::memcpy(system.Data4, guid.data4, sizeof system.Data4);
  return system;
}

inline HidGuid FromSystemGuid(const GUID& guid) {
  HidGuid ours{};
  ours.data1 = static_cast<uint32_t>(guid.Data1);
  ours.data2 = guid.Data2;
  ours.data3 = guid.Data3;
  std::memcpy(ours.data4, guid.Data4, sizeof ours.data4);
  return ours;
}

}  // namespace hid::win32
