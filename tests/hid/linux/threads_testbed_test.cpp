// The hidapi library on several threads at once (hid_device.h), on the
// hidraw testbed: each thread finds, opens, writes to, reads from and closes
// its own switch while the others do the same and a keyboard comes and goes,
// and each keeps its own failure reason.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hid/hid_device.h"
#include "hid/hid_failure.h"
#include "hid/hid_status.h"
#include "tests/support/hidraw_testbed.h"
#include "hid/switch_identity.h"

namespace {

using Report = std::array<uint8_t, 9>;

// Index of the switch with this serial number in the enumeration as it is
// now; -1 when there is none.
int IndexOfSerial(const std::string& serial) {
  const uint32_t count = HidDevice_GetNumHidDevices(SWITCH_VID, SWITCH_PID);
  for (uint32_t i = 0; i < count; ++i) {
    char text[MAX_PATH_STRING];
    if (HidDevice_GetHidString(i, SWITCH_VID, SWITCH_PID, HID_STRING_SERIAL, text, sizeof text) ==
            HID_DEVICE_SUCCESS &&
        serial == text) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// A step pattern that tells the thread and the round it came from.
Report StepPattern(int thread, int round) {
  return Report{0x01, static_cast<uint8_t>(thread), static_cast<uint8_t>(round), 2, 3, 2, 3, 2, 3};
}

// Workers 0 to 2 have switches that answer; worker 3's refuses every
// transfer, so its thread fails each one with the system's reason while the
// others succeed with none.
TEST(HidapiOnThreads, EachThreadReachesItsOwnSwitchAndKeepsItsOwnReason) {
  constexpr int kWorkers = 4;
  constexpr int kRefusing = 3;
  constexpr int kRounds = 40;
  HidrawTestbed bed;
  std::vector<std::string> nodes;
  std::vector<std::string> serials;
  for (int t = 0; t < kWorkers; ++t) {
    serials.push_back("THREAD-" + std::to_string(t));
    nodes.push_back(bed.PlugSwitch(serials.back()));
  }
  bed.RefuseTransfers(nodes[kRefusing]);
  const std::string keyboard = bed.PlugKeyboard();

  std::atomic<int> running = kWorkers;
  std::vector<std::vector<std::string>> faults(kWorkers);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kWorkers; ++t) {
      threads.emplace_back([&, t] {
        const auto fault = [&faults, t](const std::string& what, int round) {
          faults[t].push_back("worker " + std::to_string(t) + ", round " + std::to_string(round) +
                              ": " + what);
        };
        const bool refusing = t == kRefusing;
        for (int round = 0; round < kRounds; ++round) {
          // An index means its device only while the devices stay the same,
          // and the keyboard comes and goes: an index gone stale is looked up
          // again, as a program does.
          int index = -1;
          HID_DEVICE device = nullptr;
          uint8_t opened = HID_STATUS_NO_DEVICE;
          for (int attempt = 0; attempt < 10 && opened == HID_STATUS_NO_DEVICE; ++attempt) {
            index = IndexOfSerial(serials[t]);
            if (index < 0) break;
            opened =
                HidDevice_Open(&device, static_cast<uint32_t>(index), SWITCH_VID, SWITCH_PID, 512);
          }
          if (index < 0) {
            fault("not listed", round);
            continue;
          }
          if (opened != HID_DEVICE_SUCCESS) {
            fault("open at " + std::to_string(index) + ": status " + std::to_string(opened) +
                      ", \"" + hid::LastFailureReason() + "\"",
                  round);
            continue;
          }
          char path[MAX_PATH_STRING];
          if (HidDevice_GetString(device, HID_STRING_PATH, path, sizeof path) !=
                  HID_DEVICE_SUCCESS ||
              nodes[t] != path) {
            fault("opened another switch", round);
          }
          const Report report = StepPattern(t, round);
          const uint8_t sent = HidDevice_SetOutputReport_Interrupt(
              device, report.data(), static_cast<uint32_t>(report.size()));
          if ((sent == HID_DEVICE_SUCCESS) == refusing) fault("send", round);
          if (hid::LastFailureReason() != (refusing ? "Input/output error" : "")) {
            fault("reason after a send: \"" + hid::LastFailureReason() + "\"", round);
          }
          std::array<uint8_t, 3> reply = {0x05, 0, 0};
          const uint8_t read = HidDevice_GetInputReport_Control(
              device, reply.data(), static_cast<uint32_t>(reply.size()));
          if ((read == HID_DEVICE_SUCCESS) == refusing) fault("read", round);
          if (hid::LastFailureReason() != (refusing ? "Input/output error" : "")) {
            fault("reason after a read: \"" + hid::LastFailureReason() + "\"", round);
          }
          if (HidDevice_Close(device) != HID_DEVICE_SUCCESS) fault("close", round);
        }
        --running;
      });
    }
    // The devices change under the workers: each enumerates again, on
    // whichever thread asks first.
    while (running > 0) {
      bed.Unplug(keyboard);
      bed.Replug(keyboard);
    }
  }

  for (const auto& thread : faults) {
    for (const std::string& fault : thread) ADD_FAILURE() << fault;
  }
  for (int t = 0; t < kWorkers; ++t) {
    SCOPED_TRACE(nodes[t]);
    const std::vector<std::vector<uint8_t>> reports = bed.OutputReports(nodes[t]);
    if (t == kRefusing) {
      EXPECT_TRUE(reports.empty());
      continue;
    }
    ASSERT_EQ(reports.size(), static_cast<size_t>(kRounds));  // each its own, in order
    for (int round = 0; round < kRounds; ++round) {
      const Report expected = StepPattern(t, round);
      EXPECT_EQ(reports[round], std::vector<uint8_t>(expected.begin(), expected.end()));
    }
  }
  EXPECT_EQ(bed.OpenHandles(), 0u);
}

}  // namespace
