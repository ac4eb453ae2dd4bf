// The switch side on the hidraw testbed: switches of an emulated kernel,
// reached by the program through the hidapi library, hidraw and udev. Its
// device events arrive on the udev monitor's socket, so each plug and unplug
// runs the event loop until the dialog has read them, as the emulated
// switches deliver theirs within the call.
#include <QCoreApplication>

#include <algorithm>
#include <memory>

#include "hid/hid_device.h"
#include "tests/support/hidraw_testbed.h"
#include "tests/support/switch_side.h"

namespace {

class TestbedSwitchSide : public SwitchSide {
 public:
  void Reset() override {
    bed_.reset();  // one testbed at a time: the old one goes first
    bed_ = std::make_unique<HidrawTestbed>();
  }

  std::string Plug(const std::string& path) override {
    std::string node;
    if (path.empty()) {
      node = Bed().PlugSwitch();
    } else if (Bed().Replug(path)) {
      node = path;
    }
    DeliverEvents();
    return node;
  }

  bool Unplug(const std::string& path) override {
    const bool unplugged = Bed().Unplug(path);
    DeliverEvents();
    return unplugged;
  }

  // Every plugged switch's path can be read; foreign devices are not listed.
  std::vector<std::string> Listed() const override {
    std::vector<std::string> switches;
    for (const std::string& node : Bed().PluggedNodes()) {
      if (Bed().State(node)) switches.push_back(node);
    }
    return switches;
  }

  std::vector<SwitchReport> Received() const override {
    std::vector<SwitchReport> reports;
    for (const HidrawTestbed::Transfer& t : Bed().AllTransfers()) {
      reports.push_back({t.kind == HidrawTestbed::Transfer::Kind::Output, t.node, t.bytes,
                         static_cast<uint8_t>(t.error == 0 ? HID_DEVICE_SUCCESS : 1)});
    }
    return reports;
  }
  void ClearReceived() override { Bed().ClearAllTransfers(); }

  bool SetReportLengths(const std::string& path, uint16_t outputLength,
                        uint16_t inputLength) override {
    if (!Bed().State(path)) return false;
    Bed().SetReportLengths(path, outputLength, inputLength);
    return true;
  }
  void SetDutyCycleReply(const std::string& path, std::optional<uint8_t> byte1) override {
    Bed().SetDutyCycleReply(path, byte1);
  }
  std::optional<EmulatedSwitchState> State(const std::string& path) const override {
    return Bed().State(path);
  }

  size_t OpenHandleCount() const override { return Bed().OpenHandles(); }

  std::string PathOfHandle(void* handle) const override {
    char path[MAX_PATH_STRING] = {};
    if (HidDevice_GetString(handle, HID_STRING_PATH, path, MAX_PATH_STRING) != HID_DEVICE_SUCCESS) {
      return {};
    }
    return path;
  }

 private:
  HidrawTestbed& Bed() const {
    if (!bed_) bed_ = std::make_unique<HidrawTestbed>();
    return *bed_;
  }

  // The uevents are in the monitor's socket when the testbed returns; a few
  // turns of the event loop let the dialog read them and act.
  static void DeliverEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  mutable std::unique_ptr<HidrawTestbed> bed_;
};

}  // namespace

SwitchSide& TheSwitches() {
  static TestbedSwitchSide side;
  return side;
}
