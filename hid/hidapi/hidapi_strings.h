// The strings the hidapi build of the HID library can report for a device,
// and how they reach the caller's 8-bit buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hid_device.h"

struct hid_device_info;

// Failure statuses; callers only tell success from failure.
constexpr uint8_t HID_STATUS_NO_DEVICE = 0x01;        // no device at that index
constexpr uint8_t HID_STATUS_BAD_HANDLE = 0x02;       // null or closed handle
constexpr uint8_t HID_STATUS_BAD_ARGUMENT = 0x03;     // null pointer, zero size
constexpr uint8_t HID_STATUS_NO_STRING = 0x04;        // unknown type, or the device has none
constexpr uint8_t HID_STATUS_STRING_TOO_LONG = 0x05;  // string and NUL do not fit the buffer
constexpr uint8_t HID_STATUS_OPEN_FAILED = 0x06;
constexpr uint8_t HID_STATUS_TRANSFER_FAILED = 0x07;

// The string of the given type from a device's information, in UTF-8 for the
// USB strings; nullopt for an unknown type or a string the device lacks.
std::optional<std::string> DeviceInfoString(const hid_device_info& info, uint8_t stringType);

// Copies text and its NUL into buffer. Fails without writing anything when
// buffer is null, bufferSize is 0 or the text and its NUL do not fit.
uint8_t CopyHidString(const std::string& text, char* buffer, uint32_t bufferSize);
