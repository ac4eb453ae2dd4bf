// The hidapi library where no switch is attached: enumeration finds nothing,
// and every operation on a handle that is null or never came from Open
// fails cleanly without touching the caller's buffers. Also the strings
// taken from hidapi's device information.

#include <hidapi.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "hid/hid_device.h"
#include "tests/support/hid_interface.h"
#include "hid/linux/hidapi_strings.h"
#include "hid/switch_identity.h"

namespace {

// The six string types; each must be refused for a bad handle.
constexpr uint8_t kStringTypes[] = {HID_STRING_VENDOR_ID,    HID_STRING_PRODUCT_ID,
                                    HID_STRING_PATH,         HID_STRING_SERIAL,
                                    HID_STRING_MANUFACTURER, HID_STRING_PRODUCT};

class NoSwitchAttached : public testing::Test {
 protected:
  // Skipped rather than failed with a switch attached, since every check here expects the
  // enumeration to find none.
  void SetUp() override {
    if (HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID) != 0) {
      GTEST_SKIP() << "a switch is attached; these checks need none";
    }
  }
};

TEST_F(NoSwitchAttached, EnumerationAndOpenFail) {
  EXPECT_EQ(HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID), 0u);

  std::array<char, MAX_PATH_STRING> path;
  // Filled with '#' so any write, even a lone terminating NUL, shows in the first byte.
  path.fill('#');
  EXPECT_NE(HidDevice_GetHidString(0, SWITCH_VID, SWITCH_PID, HID_STRING_PATH, path.data(),
                                   MAX_PATH_STRING),
            HID_DEVICE_SUCCESS);
  EXPECT_EQ(path[0], '#');

  int garbage = 0;
  // device starts non-null, pointing at a local, so the next check shows a failed Open writes null
  // instead of leaving the old value.
  HID_DEVICE device = &garbage;
  EXPECT_NE(HidDevice_Open(&device, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
  EXPECT_EQ(device, nullptr);

  // A null out-pointer must be refused without being written through.
  EXPECT_NE(HidDevice_Open(nullptr, 0, SWITCH_VID, SWITCH_PID, 512), HID_DEVICE_SUCCESS);
}

// Handles that must be refused: null, and a pointer that never came from
// Open (it is never dereferenced, so the sanitizer would catch a lookup
// that did).
class RefusedHandle : public testing::TestWithParam<const char*> {
 protected:
  // "Null" gives nullptr; "Foreign" gives the address of foreign_, an int Open never returned.
  HID_DEVICE Handle() {
    return std::strcmp(GetParam(), "Null") == 0 ? nullptr : static_cast<HID_DEVICE>(&foreign_);
  }
  int foreign_ = 0;
};

TEST_P(RefusedHandle, EveryOperationFailsAndLeavesBuffersAlone) {
  const HID_DEVICE device = Handle();
  EXPECT_FALSE(HidDevice_IsOpened(device));
  EXPECT_EQ(HidDevice_GetOutputReportBufferLength(device), 0);
  EXPECT_EQ(HidDevice_GetInputReportBufferLength(device), 0);
  // SetTimeouts returns nothing, so all that is checked is that it leaves the handle unopened.
  HidDevice_SetTimeouts(device, 0, 1000);
  EXPECT_FALSE(HidDevice_IsOpened(device));

  for (uint8_t type : kStringTypes) {
    std::array<char, MAX_PATH_STRING> text;
    text.fill('#');
    EXPECT_NE(HidDevice_GetString(device, type, text.data(), MAX_PATH_STRING), HID_DEVICE_SUCCESS)
        << "string type " << int{type};
    EXPECT_EQ(text[0], '#');
  }

  const std::array<uint8_t, 9> report = {0x02, 0x01};
  EXPECT_NE(HidDevice_SetOutputReport_Interrupt(device, report.data(), report.size()),
            HID_DEVICE_SUCCESS);

  std::array<uint8_t, 3> reply = {0x05, 0xAA, 0xBB};
  EXPECT_NE(HidDevice_GetInputReport_Control(device, reply.data(), reply.size()),
            HID_DEVICE_SUCCESS);
  // The whole reply is compared: report ID and both data bytes keep their values.
  EXPECT_EQ(reply, (std::array<uint8_t, 3>{0x05, 0xAA, 0xBB}));

  EXPECT_NE(HidDevice_Close(device), HID_DEVICE_SUCCESS);
  // foreign_ still 0: no operation wrote through the foreign pointer.
  EXPECT_EQ(foreign_, 0);
}

INSTANTIATE_TEST_SUITE_P(Handles, RefusedHandle, testing::Values("Null", "Foreign"),
                         [](const auto& param) { return std::string(param.param); });

TEST(HidLibrary, GuidIsTheHidInterfaceClass) {
  HidGuid guid{};
  HidDevice_GetHidGuid(&guid);
  ExpectHidInterfaceClass(guid);
  // A null out-pointer is accepted; the check is only that the call returns.
  HidDevice_GetHidGuid(nullptr);
}

TEST(HidLibrary, VersionIsOurOwnAndMarksDebugBuilds) {
  // Sentinels the successful call must overwrite: 0xEE for both version bytes and -7 for the
  // release.
  uint8_t major = 0xEE;
  uint8_t minor = 0xEE;
  int32_t release = -7;
  ASSERT_EQ(HidDevice_GetHidLibraryVersion(&major, &minor, &release), HID_DEVICE_SUCCESS);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
#ifdef NDEBUG
  EXPECT_NE(release, 0);
#else
  EXPECT_EQ(release, 0);
#endif

  uint8_t untouched = 0xEE;
  // With minor null the whole call fails and writes none of its outputs, not even major.
  EXPECT_NE(HidDevice_GetHidLibraryVersion(&untouched, nullptr, &release), HID_DEVICE_SUCCESS);
  EXPECT_EQ(untouched, 0xEE);
}

TEST(DeviceInfoString, EachTypeFromTheDeviceInformation) {
  char path[] = "/dev/hidraw7";
  wchar_t serial[] = L"A1B2";
  // ü is U+00FC and becomes C3 BC; € is U+20AC and becomes E2 82 AC, which is the product string
  // expected below.
  wchar_t product[] = L"Schalter \u00FC\u20AC";  // ü and € turn into 2 and 3 UTF-8 bytes
  hid_device_info info{};
  info.path = path;
  info.vendor_id = 0x10C4;
  info.product_id = 0x00CD;
  info.serial_number = serial;
  info.manufacturer_string = nullptr;
  info.product_string = product;

  // IDs come out as four upper-case hex digits, zero-padded, so 0x00CD gives "00CD".
  EXPECT_EQ(DeviceInfoString(info, HID_STRING_VENDOR_ID), "10C4");
  EXPECT_EQ(DeviceInfoString(info, HID_STRING_PRODUCT_ID), "00CD");
  EXPECT_EQ(DeviceInfoString(info, HID_STRING_PATH), "/dev/hidraw7");
  EXPECT_EQ(DeviceInfoString(info, HID_STRING_SERIAL), "A1B2");
  EXPECT_EQ(DeviceInfoString(info, HID_STRING_PRODUCT), "Schalter \xC3\xBC\xE2\x82\xAC");
  // A null string in the information gives nullopt, not an empty string; so do the type values 0
  // and 7, which have no string.
  EXPECT_EQ(DeviceInfoString(info, HID_STRING_MANUFACTURER), std::nullopt);
  EXPECT_EQ(DeviceInfoString(info, 0), std::nullopt);
  EXPECT_EQ(DeviceInfoString(info, 7), std::nullopt);

  info.path = nullptr;
  EXPECT_EQ(DeviceInfoString(info, HID_STRING_PATH), std::nullopt);
}

}  // namespace
