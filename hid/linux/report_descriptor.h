// HID report descriptor parser: finds how long the device's input, output
// and feature reports are. The descriptor comes from the device, so every
// input is treated as untrusted: a malformed descriptor is a clear failure,
// never a read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest descriptor accepted, the same bound the kernel's HID core uses.
constexpr size_t kMaxReportDescriptorSize = 4096;

// Buffer lengths of a device's reports: the largest report of each kind in
// bytes plus one byte for the report ID (also counted when the device uses
// no report IDs). 0 means the device has no report of that kind.
struct ReportLengths {
  uint16_t input = 0;
  uint16_t output = 0;
  uint16_t feature = 0;
};

// Why a descriptor was rejected.
enum class DescriptorFault {
  None,
  Empty,                 // no bytes at all
  TooLarge,              // more than kMaxReportDescriptorSize bytes
  TruncatedItem,         // an item's data runs past the end
  InvalidReportId,       // Report ID 0 or wider than one byte
  PushOverflow,          // too many nested Push items
  PopWithoutPush,        // Pop with nothing pushed
  UnbalancedCollection,  // End Collection without Collection, or one left open
  ReportTooLong,         // a report's length does not fit the 16-bit length
};

// Parses size bytes at data. On success fills *out and returns true; on
// failure sets *out to all zero lengths and returns false. out and fault may
// be null; fault receives the reason (DescriptorFault::None on success).
bool ParseReportDescriptor(const uint8_t* data, size_t size, ReportLengths* out,
                           DescriptorFault* fault = nullptr);
