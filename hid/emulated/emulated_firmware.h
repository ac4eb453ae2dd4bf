// The switch's firmware as the emulated devices run it: what one switch
// holds, and its answer to each report. Plain C++ with no state of its own,
// so that every emulated switch (the emulated library's bank and the hidraw
// testbed's kernel devices) runs the same firmware.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What the firmware of one switch holds.
struct EmulatedSwitchState {
  std::array<uint8_t, 8> stepPattern{};  // last step pattern received
  uint16_t rateValue = 48;               // last rate value received
  bool switching = false;                // false: stopped with J2 on
  uint32_t timeoutGetMs = 0;             // timeouts of the last handle that set them
  uint32_t timeoutSetMs = 0;
  // J2 duty cycle the firmware reports: 100 while stopped; while switching,
  // the share of J2 among the steps in use, in whole percent (rounded down).
  uint8_t DutyCycle() const;
  // Frequency the rate value stands for, in Hz (inverse of the encoder).
  double RateHz() const;
};

// The firmware's answer to one output report (byte 0 = report ID); false
// when the switch refuses it, leaving the state as it was.
bool FirmwareAcceptOutput(EmulatedSwitchState& state, const uint8_t* report, uint32_t length);
// The firmware's reply to an input report request of `length` bytes for
// report `reportId`; nullopt when it has no such report. dutyCycleReply, when
// set, stands in for the firmware's own duty-cycle figure.
std::optional<std::vector<uint8_t>> FirmwareInputReport(const EmulatedSwitchState& state,
                                                        std::optional<uint8_t> dutyCycleReply,
                                                        uint8_t reportId, uint32_t length);
