// What every build of the HID library answers alike: the HID interface
// class, the hex-digit strings, how a string reaches the caller's buffer, and
// the reason of the last failure. A backend adds only its platform's part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hid/hid_device.h"

namespace hid {

// The HID device-interface class {4D1E55B2-F16F-11CF-88CB-001111000030}.
inline constexpr HidGuid kHidInterfaceGuid{
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

bool SameGuid(const HidGuid& a, const HidGuid& b);

// Four upper-case hex digits, as HID_STRING_VENDOR_ID and _PRODUCT_ID give them ("10C4").
std::string FourHexDigits(uint16_t value);

// Copies text and its NUL into buffer. Fails without writing anything when
// buffer is null, bufferSize is 0 or the text and its NUL do not fit.
uint8_t CopyString(std::string_view text, char* buffer, uint32_t bufferSize);

// Keeps the reason that LastFailureReason (hid_failure.h) reports on this
// thread; an open or a transfer clears it as it starts.
void SetLastFailureReason(std::string reason);

}  // namespace hid
