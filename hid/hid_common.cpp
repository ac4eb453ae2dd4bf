/*
 * Implements the helpers that every HID library build shares: a field-by-field GUID comparison,
 * four upper-case hex digits, copying a NUL-terminated string into a caller's buffer, and a
 * per-thread failure reason that SetLastFailureReason replaces and LastFailureReason returns a
 * copy of.
 */
#include "hid/hid_common.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "hid/hid_failure.h"
#include "hid/hid_status.h"

namespace hid {
namespace {

// One per thread, so that a failure on one thread never shows as another's.
std::string& LastReason() {
  thread_local std::string reason;
  return reason;
}

}  // namespace

bool SameGuid(const HidGuid& a, const HidGuid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

std::string FourHexDigits(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

// The >= test leaves room for the NUL. "TVX0001" is 7 bytes, so it needs a bufferSize of at least
// 8. With 7 it is refused and the buffer is left untouched.
uint8_t CopyString(std::string_view text, char* buffer, uint32_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return HID_STATUS_BAD_ARGUMENT;
  if (text.size() >= bufferSize) return HID_STATUS_STRING_TOO_LONG;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return HID_DEVICE_SUCCESS;
}

void SetLastFailureReason(std::string reason) { LastReason() = std::move(reason); }

std::string LastFailureReason() { return LastReason(); }

}  // namespace hid
