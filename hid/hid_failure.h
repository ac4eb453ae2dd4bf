// Why the last open or transfer of the HID library failed, for a person to
// read: the library's statuses only tell success from failure.
#pragma once

#include <string>

namespace hid {

// The system's reason for the failure of the calling thread's last
// HidDevice_Open, HidDevice_SetOutputReport_Interrupt or
// HidDevice_GetInputReport_Control ("Permission denied"); empty when that
// call succeeded or no reason was given. Each thread has its own.
std::string LastFailureReason();

}  // namespace hid
