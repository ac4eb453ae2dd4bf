// The strings the hidapi build of the HID library can report for a device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hid/hid_device.h"

struct hid_device_info;

// The string of the given type from a device's information, in UTF-8 for the
// USB strings; nullopt for an unknown type or a string the device lacks.
std::optional<std::string> DeviceInfoString(const hid_device_info& info, uint8_t stringType);
