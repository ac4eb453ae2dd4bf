// HID device library: the operations the program uses to reach a switch.
// The implementation is chosen at link time: hidapi (real switches on Linux),
// win32 (real switches on Windows) and emulated (tests and the demo). All
// keep these promises,
//  - a null or already-closed handle fails cleanly (failure status, 0 lengths, false);
//  - strings are NUL-terminated inside bufferSize; a string that does not fit fails;
//  - nothing is written past bufferSize;
//  - HidDevice_Close frees the handle whatever it returns.
// and are safe from several threads:
//  - every function may be called from any thread, and calls may run at once;
//  - enumeration (HidDevice_GetNumHidDevices, HidDevice_GetHidString) and
//    HidDevice_Open may run on several threads together; each call answers
//    from one whole enumeration, and an index means the device it meant only
//    while the devices stay the same, on one thread as on several;
//  - a call on one handle never waits for a transfer on another: a switch
//    that stops answering holds up only the calls on its own handles. A call
//    may wait for a transfer still running on the same handle;
//  - HidDevice_Close may come while another thread's call on the same handle
//    runs: that call ends on the device, which is freed after it; any call
//    that starts after the close fails as on a closed handle;
//  - hid::LastFailureReason (hid_failure.h) is per thread: why the calling
//    thread's last open or transfer failed.
// Device events (device_notify.h) are delivered as that header says.
#pragma once

#include <cstdint>

using HID_DEVICE = void*;  // opaque handle of an open device; nullptr = none
struct HidGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

constexpr uint8_t HID_DEVICE_SUCCESS = 0;  // every other status is a failure
constexpr uint32_t MAX_PATH_STRING = 260;

// String types of HidDevice_GetHidString and HidDevice_GetString. Every
// string is UTF-8, the device path included, in every implementation, and
// every caller takes it as such; a device that lacks one answers a failure
// status.
constexpr uint8_t HID_STRING_VENDOR_ID = 1;     // four upper-case hex digits, "10C4"
constexpr uint8_t HID_STRING_PRODUCT_ID = 2;    // four upper-case hex digits, "82CD"
constexpr uint8_t HID_STRING_PATH = 3;          // device path, at most MAX_PATH_STRING bytes
constexpr uint8_t HID_STRING_SERIAL = 4;        // USB serial number
constexpr uint8_t HID_STRING_MANUFACTURER = 5;  // USB manufacturer string
constexpr uint8_t HID_STRING_PRODUCT = 6;       // USB product string

// Number of attached devices with this vendor and product; 0 on failure.
uint32_t HidDevice_GetNumHidDevices(uint16_t vid, uint16_t pid);
// String of the device at index in the current enumeration; failure status if absent or too long.
uint8_t HidDevice_GetHidString(uint32_t index, uint16_t vid, uint16_t pid, uint8_t stringType,
                               char* buffer, uint32_t bufferSize);
// Opens the device at index; *device is set on success and left null on failure.
uint8_t HidDevice_Open(HID_DEVICE* device, uint32_t index, uint16_t vid, uint16_t pid,
                       uint32_t inputBufferCount);
// Stores the report timeouts of an open device; does nothing for a null or closed handle.
void HidDevice_SetTimeouts(HID_DEVICE device, uint32_t getReportTimeoutMs,
                           uint32_t setReportTimeoutMs);
// true while device is an open handle; false for null or closed.
bool HidDevice_IsOpened(HID_DEVICE device);
// Closes and frees device whatever the status; failure status for a null handle.
uint8_t HidDevice_Close(HID_DEVICE device);
// String of an open device; failure status for a null or closed handle or a string that does not
// fit.
uint8_t HidDevice_GetString(HID_DEVICE device, uint8_t stringType, char* buffer,
                            uint32_t bufferSize);
// The HID device-interface class GUID {4D1E55B2-F16F-11CF-88CB-001111000030}.
void HidDevice_GetHidGuid(HidGuid* guid);
// This library's own version; failure status leaves the outputs untouched.
uint8_t HidDevice_GetHidLibraryVersion(uint8_t* major, uint8_t* minor, int32_t* release);
// Largest output report in bytes plus the report ID byte; 0 on failure.
uint16_t HidDevice_GetOutputReportBufferLength(HID_DEVICE device);
// Largest input report in bytes plus the report ID byte; 0 on failure.
uint16_t HidDevice_GetInputReportBufferLength(HID_DEVICE device);
// Writes one output report (byte 0 = report ID); failure status if not written whole.
uint8_t HidDevice_SetOutputReport_Interrupt(HID_DEVICE device, const uint8_t* buffer,
                                            uint32_t bufferSize);
// Reads the input report named by buffer[0]; buffer is filled only on success.
uint8_t HidDevice_GetInputReport_Control(HID_DEVICE device, uint8_t* buffer, uint32_t bufferSize);
