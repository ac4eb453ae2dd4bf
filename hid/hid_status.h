// Failure statuses of the HID library's builds; callers only tell success
// from failure, distinct values make a failing call easier to read in a
// debugger or a log.
#pragma once

#include <cstdint>

constexpr uint8_t HID_STATUS_NO_DEVICE = 0x01;        // no device at that index
constexpr uint8_t HID_STATUS_BAD_HANDLE = 0x02;       // null, closed or foreign handle
constexpr uint8_t HID_STATUS_BAD_ARGUMENT = 0x03;     // null pointer, zero size
constexpr uint8_t HID_STATUS_NO_STRING = 0x04;        // unknown type, or the device has none
constexpr uint8_t HID_STATUS_STRING_TOO_LONG = 0x05;  // string and NUL do not fit the buffer
constexpr uint8_t HID_STATUS_OPEN_FAILED = 0x06;
constexpr uint8_t HID_STATUS_TRANSFER_FAILED = 0x07;
constexpr uint8_t HID_STATUS_TIMED_OUT = 0x08;  // output report not sent within the time-out
