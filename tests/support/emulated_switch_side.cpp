// The switch side on the emulated switches of the emulated HID library.
#include "emulated_switch_bank.h"
#include "switch_side.h"

namespace {

class EmulatedSwitchSide : public SwitchSide {
 public:
  void Reset() override { bank_.Reset(); }
  std::string Plug(const std::string& path) override { return bank_.Attach(path); }
  bool Unplug(const std::string& path) override { return bank_.Detach(path); }
  std::vector<std::string> Listed() const override { return bank_.ReadablePaths(); }

  std::vector<SwitchReport> Received() const override {
    std::vector<SwitchReport> reports;
    for (const ReportRecord& r : bank_.Log()) {
      reports.push_back({r.direction == ReportRecord::Direction::Output, r.path, r.bytes, r.status});
    }
    return reports;
  }
  void ClearReceived() override { bank_.ClearLog(); }

  size_t OpenHandleCount() const override { return bank_.OpenHandleCount(); }
  std::string PathOfHandle(void* handle) const override { return bank_.PathOfHandle(handle); }

 private:
  EmulatedSwitchBank& bank_ = EmulatedSwitchBank::Instance();
};

}  // namespace

SwitchSide& TheSwitches() {
  static EmulatedSwitchSide side;
  return side;
}
