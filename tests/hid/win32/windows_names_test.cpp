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

#include "device_events_win32.h"
#include "device_notify.h"
#include "emulated_switch_bank.h"
#include "hid_device.h"
#include "switch_control.h"
#include "switch_identity.h"
#include "switch_reports.h"
#include "tavolixctl.h"
#include "win32_io.h"
#include "windows_system_port.h"

namespace {

TEST(WindowsNames, DeviceEventConstantsAreTheSystems) {
  EXPECT_EQ(hid::kDeviceArrival, static_cast<uint32_t>(DBT_DEVICEARRIVAL));
  EXPECT_EQ(hid::kDeviceRemoveComplete, static_cast<uint32_t>(DBT_DEVICEREMOVECOMPLETE));
  EXPECT_EQ(hid::kDeviceTypeInterface, static_cast<uint32_t>(DBT_DEVTYP_DEVICEINTERFACE));
  EXPECT_EQ(sizeof(HidGuid), sizeof(GUID));
  EXPECT_EQ(MAX_PATH_STRING, static_cast<uint32_t>(MAX_PATH));
}

}  // namespace
