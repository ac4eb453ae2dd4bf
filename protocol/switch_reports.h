// The switch's four HID reports: their byte layouts, the encodings that fill
// them, and one operation per report that moves it through the HID library.
// No state: the open device is passed in by the caller.
#pragma once

#include <array>
#include <cstdint>

#include "hid/hid_device.h"

constexpr int MAX_STEPS = 8;
// The switching rates the rate report can carry, in Hz.
constexpr int MIN_RATE_HZ = 1;
constexpr int MAX_RATE_HZ = 250;

// Report IDs (byte 0 of every report).
constexpr uint8_t REPORT_STEP_PATTERN = 0x01;  // output
constexpr uint8_t REPORT_SWITCHING = 0x02;     // output
constexpr uint8_t REPORT_SWITCH_RATE = 0x03;   // output
constexpr uint8_t REPORT_DUTY_CYCLE = 0x05;    // input

// Step values of a StepPattern.
constexpr uint8_t STEP_J2 = 0x00;    // J2 on, J3 off
constexpr uint8_t STEP_J3 = 0x01;    // J3 on, J2 off
constexpr uint8_t STEP_NONE = 0xFF;  // beyond the chosen number of steps

// Smallest report lengths (ID byte included) that hold every field.
constexpr uint16_t MIN_OUTPUT_REPORT_LENGTH = 9;
constexpr uint16_t MIN_INPUT_REPORT_LENGTH = 2;

// One byte per step, step 1 first.
using StepPattern = std::array<uint8_t, MAX_STEPS>;

// count: steps in use (1 to 8); checks[i] non-zero = step i+1 routes to J3.
StepPattern BuildStepPattern(int count, const int checks[MAX_STEPS]);
// Rate value for hz (1 to 250): 2000 / (4 * hz + 1), low 16 bits.
uint16_t EncodeSwitchRate(int hz);
// Frequency in Hz that a rate value stands for: (2000 / value - 1) / 4, the
// inverse of the encoding without its rounding; 0 for value 0.
double SwitchRateHz(uint16_t value);

// Each sends one output report; true when the library answered success.
// false without any transfer when the device's output report is shorter than 9 bytes.
bool SendStepPattern(HID_DEVICE device, const StepPattern& pattern);
bool SendSwitchRate(HID_DEVICE device, int hz);
bool SendSwitching(HID_DEVICE device, bool enable);
// Reads the duty-cycle report; percent is set only on success. false without
// any transfer when the device's input report is shorter than 2 bytes.
bool ReadDutyCycle(HID_DEVICE device, int& percent);
