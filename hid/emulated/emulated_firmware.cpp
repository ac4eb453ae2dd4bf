// The switch's firmware. Its constants are written out here rather than
// taken from the program's encoders, so that a fault in the encoders shows up
// as a wrong device state in the tests.
#include "hid/emulated/emulated_firmware.h"

#include <algorithm>

namespace {

constexpr uint8_t kReportStepPattern = 0x01;
constexpr uint8_t kReportSwitching = 0x02;
constexpr uint8_t kReportSwitchRate = 0x03;
constexpr uint8_t kReportDutyCycle = 0x05;

constexpr uint8_t kStepJ2 = 0x00;
constexpr uint8_t kStepNone = 0xFF;

constexpr uint8_t kSwitchingStop = 0x00;
constexpr uint8_t kSwitchingEnable = 0x01;

// Bytes, ID included, that each report must at least carry.
constexpr uint32_t kStepPatternLength = 9;
constexpr uint32_t kSwitchingLength = 2;
constexpr uint32_t kSwitchRateLength = 3;
constexpr uint32_t kDutyCycleLength = 2;

int StepsInUse(const std::array<uint8_t, 8>& pattern) {
  return static_cast<int>(std::count_if(pattern.begin(), pattern.end(),
                                        [](uint8_t step) { return step != kStepNone; }));
}

}  // namespace

// Stopped: J2 is on all the time. Switching: the share of STEP_J2 among the
// steps in use (every byte but STEP_NONE), in whole percent rounded down. With
// no step in use there is nothing to step through, and J2 stays on: 100.
uint8_t EmulatedSwitchState::DutyCycle() const {
  const int inUse = StepsInUse(stepPattern);
  if (!switching || inUse == 0) {
    return 100;
  }
  const auto j2 = std::count(stepPattern.begin(), stepPattern.end(), kStepJ2);
  return static_cast<uint8_t>(j2 * 100 / inUse);
}

// The rate value is 2000 / (4 * hz + 1); this is its exact inverse. A value of
// 0 stands for no frequency at all.
double EmulatedSwitchState::RateHz() const {
  if (rateValue == 0) {
    return 0.0;
  }
  return (2000.0 / rateValue - 1.0) / 4.0;
}

// Report 1: bytes 1..8 become the step pattern as they are.
// Report 2: byte 1 0x01 starts switching, 0x00 stops it with J2 on; any other
//           value is taken but changes nothing.
// Report 3: bytes 1..2 are the rate value, big-endian.
// Every other ID, and a report too short for its fields, is refused.
bool FirmwareAcceptOutput(EmulatedSwitchState& state, const uint8_t* report, uint32_t length) {
  if (report == nullptr || length == 0) {
    return false;
  }
  switch (report[0]) {
    case kReportStepPattern:
      if (length < kStepPatternLength) {
        return false;
      }
      std::copy(report + 1, report + 1 + state.stepPattern.size(), state.stepPattern.begin());
      return true;
    case kReportSwitching:
      if (length < kSwitchingLength) {
        return false;
      }
      if (report[1] == kSwitchingEnable) {
        state.switching = true;
      } else if (report[1] == kSwitchingStop) {
        state.switching = false;
      }
      return true;
    case kReportSwitchRate:
      if (length < kSwitchRateLength) {
        return false;
      }
      state.rateValue = static_cast<uint16_t>((report[1] << 8) | report[2]);
      return true;
    default: return false;
  }
}

// Report 5: @0 0x05, @1 J2 duty cycle in percent (or the reply set by the
// test), @2 number of steps in use (when the report is long enough), rest 0.
std::optional<std::vector<uint8_t>> FirmwareInputReport(const EmulatedSwitchState& state,
                                                        std::optional<uint8_t> dutyCycleReply,
                                                        uint8_t reportId, uint32_t length) {
  if (reportId != kReportDutyCycle || length < kDutyCycleLength) {
    return std::nullopt;
  }
  std::vector<uint8_t> reply(length, 0);
  reply[0] = kReportDutyCycle;
  reply[1] = dutyCycleReply.value_or(state.DutyCycle());
  if (length > 2) {
    reply[2] = static_cast<uint8_t>(StepsInUse(state.stepPattern));
  }
  return reply;
}
