// A fresh emulated switch bank for every test.
#pragma once

#include <gtest/gtest.h>

#include "hid/emulated/emulated_switch_bank.h"
#include "hid/hid_device.h"

class BankTest : public ::testing::Test {
 protected:
  void SetUp() override { bank.Reset(); }
  void TearDown() override { bank.Reset(); }

  // Attaches a switch and opens it; the handle is null if the open failed.
  HID_DEVICE AttachAndOpen(std::string* path = nullptr) {
    const std::string attached = bank.Attach();
    if (path != nullptr) {
      *path = attached;
    }
    const auto paths = bank.AttachedPaths();
    const auto index = static_cast<uint32_t>(paths.size() - 1);
    HID_DEVICE device = nullptr;
    HidDevice_Open(&device, index, SWITCH_VID, SWITCH_PID, 512);
    return device;
  }

  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
};
