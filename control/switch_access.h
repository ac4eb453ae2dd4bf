// How every front end reaches a switch through the HID library, in the same
// words: the open parameters, string reads and the filter for device events
// (paths are compared with protocol::SamePath). The dialog and the switch-control layer both use
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hid/device_notify.h"
#include "hid/hid_device.h"

namespace control {

// The open every front end makes: the library's input queue size and report
// timeouts.
constexpr uint32_t kInputBufferCount = 512;
constexpr uint32_t kGetReportTimeoutMs = 0;
constexpr uint32_t kSetReportTimeoutMs = 1000;

// Opens the switch at index in the current enumeration and sets its
// timeouts; null when the library refuses (hid::LastFailureReason says why).
HID_DEVICE OpenAt(uint32_t index);

// Length of the valid UTF-8 sequence that bytes starts with (overlong forms,
// surrogates and code points beyond U+10FFFF are not valid); 0 when none.
size_t Utf8SequenceLength(std::string_view bytes);

// bytes as valid UTF-8: a byte that is not part of a valid sequence becomes
// U+FFFD, and so does every control character (C0, DEL and C1) when
// replaceControls is set.
std::string ValidUtf8(std::string_view bytes, bool replaceControls = false);

// A string the library wrote into buffer (at most bufferSize bytes,
// NUL-ended or not), as UTF-8: a byte that is not part of a valid UTF-8
// sequence becomes U+FFFD, so every front end shows and compares the same text.
std::string TextFromLibrary(const char* buffer, size_t bufferSize);

// A string (HID_STRING_*) of the switch at index in the current enumeration,
// or nullopt when the library gives none.
std::optional<std::string> ListedString(uint32_t index, uint8_t stringType);
// The same of an open switch.
std::optional<std::string> OpenString(HID_DEVICE device, uint8_t stringType);

// The filter that registers for device events of the HID interface class.
hid::DevBroadcastDeviceInterface HidInterfaceFilter();
// The path a device event names, as the string reads above give paths.
std::string EventPath(const hid::DevBroadcastDeviceInterface& record);

}  // namespace control
