// What the hidapi and Windows builds of the HID library say of themselves:
// the HID interface class, and the program's own version as the library's.

#include "hid/hid_common.h"
#include "hid/hid_device.h"
#include "hid/hid_status.h"

namespace {

#ifdef NDEBUG
constexpr int32_t kLibraryRelease = 1;
#else
constexpr int32_t kLibraryRelease = 0;  // a debug build reports release 0
#endif

}  // namespace

void HidDevice_GetHidGuid(HidGuid* guid) {
  if (guid != nullptr) *guid = hid::kHidInterfaceGuid;
}

uint8_t HidDevice_GetHidLibraryVersion(uint8_t* major, uint8_t* minor, int32_t* release) {
  if (major == nullptr || minor == nullptr || release == nullptr) return HID_STATUS_BAD_ARGUMENT;
  *major = TAVOLIX_LIBRARY_VERSION_MAJOR;
  *minor = TAVOLIX_LIBRARY_VERSION_MINOR;
  *release = kLibraryRelease;
  return HID_DEVICE_SUCCESS;
}
