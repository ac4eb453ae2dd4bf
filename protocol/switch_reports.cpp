#include "protocol/switch_reports.h"

#include <algorithm>
#include <vector>

namespace {

// Writes one output report of the device's own length: byte 0 = id, then
// fields, the rest zero. Nothing is sent when the device's report is too
// short to hold every field the switch expects.
template <typename FillFields>
bool SendOutputReport(HID_DEVICE device, uint8_t reportId, FillFields fillFields) {
  const uint16_t length = HidDevice_GetOutputReportBufferLength(device);
  if (length < MIN_OUTPUT_REPORT_LENGTH) {
    return false;
  }
  std::vector<uint8_t> buffer(length, 0);
  buffer[0] = reportId;
  fillFields(buffer);
  return HidDevice_SetOutputReport_Interrupt(device, buffer.data(), length) == HID_DEVICE_SUCCESS;
}

}  // namespace

// @0..7 step 1 to step 8: STEP_J3 when checked, STEP_J2 when not,
//       STEP_NONE beyond count
StepPattern BuildStepPattern(int count, const int checks[MAX_STEPS]) {
  StepPattern pattern{};
  for (int i = 0; i < MAX_STEPS; ++i) {
    if (i >= count) {
      pattern[i] = STEP_NONE;
    } else if (checks[i] != 0) {
      pattern[i] = STEP_J3;
    }
  }
  return pattern;
}

// 2000 / (4 * hz + 1), remainder dropped, low 16 bits. Computed in 64 bits so
// that no hz overflows the intermediate product.
uint16_t EncodeSwitchRate(int hz) {
  const int64_t value = 2000 / (4 * static_cast<int64_t>(hz) + 1);
  return static_cast<uint16_t>(value);
}

double SwitchRateHz(uint16_t value) {
  if (value == 0) return 0.0;
  return (2000.0 / value - 1.0) / 4.0;
}

// @0 report ID 0x01 (REPORT_STEP_PATTERN)
// @1..8 step 1 to step 8, copied unchanged
// @9.. zero
bool SendStepPattern(HID_DEVICE device, const StepPattern& pattern) {
  return SendOutputReport(device, REPORT_STEP_PATTERN, [&](std::vector<uint8_t>& buffer) {
    std::copy(pattern.begin(), pattern.end(), buffer.begin() + 1);
  });
}

// @0 report ID 0x03 (REPORT_SWITCH_RATE)
// @1..2 rate value, big-endian
// @3.. zero
bool SendSwitchRate(HID_DEVICE device, int hz) {
  const uint16_t value = EncodeSwitchRate(hz);
  return SendOutputReport(device, REPORT_SWITCH_RATE, [&](std::vector<uint8_t>& buffer) {
    buffer[1] = static_cast<uint8_t>(value >> 8);
    buffer[2] = static_cast<uint8_t>(value & 0xFF);
  });
}

// @0 report ID 0x02 (REPORT_SWITCHING)
// @1 0x01 switching enabled, 0x00 switching stopped with J2 on
// @2.. zero
bool SendSwitching(HID_DEVICE device, bool enable) {
  return SendOutputReport(device, REPORT_SWITCHING,
                          [&](std::vector<uint8_t>& buffer) { buffer[1] = enable ? 0x01 : 0x00; });
}

// Request: @0 report ID 0x05 (REPORT_DUTY_CYCLE), @1.. zero
// Reply:   @0 report ID 0x05, @1 J2 duty cycle in percent (unsigned, taken
//          as it comes), @2 not used
bool ReadDutyCycle(HID_DEVICE device, int& percent) {
  const uint16_t length = HidDevice_GetInputReportBufferLength(device);
  if (length < MIN_INPUT_REPORT_LENGTH) {
    return false;
  }
  std::vector<uint8_t> buffer(length, 0);
  buffer[0] = REPORT_DUTY_CYCLE;
  if (HidDevice_GetInputReport_Control(device, buffer.data(), length) != HID_DEVICE_SUCCESS) {
    return false;
  }
  percent = buffer[1];
  return true;
}
