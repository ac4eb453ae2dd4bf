/*
 * Holds the shared means of reaching the switch through the HID library: opening it by enumeration
 * index with fixed queue and timeout settings, and reading its strings into fixed buffers.
 * Utf8SequenceLength judges one UTF-8 sequence at a time and ValidUtf8 walks a byte run with it.
 * TextFromLibrary, ListedString, OpenString and EventPath all end in that conversion, so paths
 * from enumeration, open devices and device events compare alike.
 */
#include "control/switch_access.h"

#include <cstring>

#include "hid/switch_identity.h"

namespace control {

namespace {

// USB strings are up to 126 UTF-16 units, at most 378 bytes in UTF-8.
constexpr uint32_t kUsbStringBufferSize = 512;
// Both string reads use one stack buffer of kUsbStringBufferSize bytes, so the path size has to
// fit in it.
static_assert(MAX_PATH_STRING <= kUsbStringBufferSize);

// The buffer each string is read into: paths get the library's path size.
uint32_t BufferSizeFor(uint8_t stringType) {
  return stringType == HID_STRING_PATH ? MAX_PATH_STRING : kUsbStringBufferSize;
}

}  // namespace

// Examples: E2 82 AC gives 3. E0 80 80 gives 0, because after E0 the second byte must be at least
// A0. C0 and C1 leads give 0, since they could only start overlong forms. A sequence cut off by
// the end of bytes also gives 0.
size_t Utf8SequenceLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

HID_DEVICE OpenAt(uint32_t index) {
  HID_DEVICE device = nullptr;
  if (HidDevice_Open(&device, index, SWITCH_VID, SWITCH_PID, kInputBufferCount) !=
      HID_DEVICE_SUCCESS) {
    return nullptr;
  }
  HidDevice_SetTimeouts(device, kGetReportTimeoutMs, kSetReportTimeoutMs);
  return device;
}

// An invalid byte is replaced on its own and scanning goes on at the next byte, so a bad lead in
// front of a valid sequence costs only one U+FFFD. C1 controls are the two-byte forms C2 80 to C2
// 9F.
std::string ValidUtf8(std::string_view bytes, bool replaceControls) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const size_t length = Utf8SequenceLength(bytes);
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const bool c0 = length == 1 && (lead < 0x20 || lead == 0x7F);
    const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(bytes[1]) < 0xA0;
    if (length == 0 || (replaceControls && (c0 || c1))) {
      text += "\xEF\xBF\xBD";
      bytes.remove_prefix(length == 0 ? 1 : length);
    } else {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return text;
}

std::string TextFromLibrary(const char* buffer, size_t bufferSize) {
  return ValidUtf8(std::string_view(buffer, strnlen(buffer, bufferSize)));
}

std::optional<std::string> ListedString(uint32_t index, uint8_t stringType) {
  char buffer[kUsbStringBufferSize] = {};
  const uint32_t size = BufferSizeFor(stringType);
  if (HidDevice_GetHidString(index, SWITCH_VID, SWITCH_PID, stringType, buffer, size) !=
      HID_DEVICE_SUCCESS) {
    return std::nullopt;
  }
  return TextFromLibrary(buffer, size);
}

std::optional<std::string> OpenString(HID_DEVICE device, uint8_t stringType) {
  char buffer[kUsbStringBufferSize] = {};
  const uint32_t size = BufferSizeFor(stringType);
  if (HidDevice_GetString(device, stringType, buffer, size) != HID_DEVICE_SUCCESS) {
    return std::nullopt;
  }
  return TextFromLibrary(buffer, size);
}

hid::DevBroadcastDeviceInterface HidInterfaceFilter() {
  hid::DevBroadcastDeviceInterface filter;
  // The size of the system's own filter record (header, GUID and one name
  // character); no backend reads it.
  filter.header.size = 32;
  filter.header.deviceType = hid::kDeviceTypeInterface;
  filter.header.reserved = 0;
  HidDevice_GetHidGuid(&filter.classGuid);
  return filter;
}

std::string EventPath(const hid::DevBroadcastDeviceInterface& record) {
  return TextFromLibrary(record.name.data(), record.name.size());
}

}  // namespace control
