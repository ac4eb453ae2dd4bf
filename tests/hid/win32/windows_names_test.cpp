// Our headers (the HID library, device events, control layer and command
// line) compile beside the system's: every name of ours that
// <windows.h>, <dbt.h>, SetupAPI or the HID headers also define lives in our
// own namespace, and the values of our device-event constants are the
// system's own.

#include <windows.h>
#include <dbt.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <gtest/gtest.h>

#include "hid/win32/device_events_win32.h"
#include "hid/device_notify.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "hid/hid_device.h"
#include "control/switch_control.h"
#include "hid/switch_identity.h"
#include "protocol/switch_reports.h"
#include "cli/tavolixctl.h"
#include "hid/win32/win32_io.h"
#include "cli/windows_system_port.h"

namespace {

TEST(WindowsNames, DeviceEventConstantsAreTheSystems) {
  EXPECT_EQ(hid::kDeviceArrival, static_cast<uint32_t>(DBT_DEVICEARRIVAL));
  EXPECT_EQ(hid::kDeviceRemoveComplete, static_cast<uint32_t>(DBT_DEVICEREMOVECOMPLETE));
  EXPECT_EQ(hid::kDeviceTypeInterface, static_cast<uint32_t>(DBT_DEVTYP_DEVICEINTERFACE));
  EXPECT_EQ(sizeof(HidGuid), sizeof(GUID));
  EXPECT_EQ(MAX_PATH_STRING, static_cast<uint32_t>(MAX_PATH));
}

}  // namespace
