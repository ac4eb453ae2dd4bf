// The strings the hidapi build of the HID library can report for a device,
// and how they reach the caller's 8-bit buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hid_device.h"
#include "hid_status.h"

struct hid_device_info;


// The string of the given type from a device's information, in UTF-8 for the
// USB strings; nullopt for an unknown type or a string the device lacks.
std::optional<std::string> DeviceInfoString(const hid_device_info& info, uint8_t stringType);

// Copies text and its NUL into buffer. Fails without writing anything when
// buffer is null, bufferSize is 0 or the text and its NUL do not fit.
uint8_t CopyHidString(const std::string& text, char* buffer, uint32_t bufferSize);
