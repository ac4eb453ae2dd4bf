// The switch side on the emulated switches of the emulated HID library.
#include "hid/emulated/emulated_switch_bank.h"
#include "tests/support/switch_side.h"

namespace {

// Forwards each SwitchSide call to the emulated switch bank, so tests written against SwitchSide
// drive the emulated switches.
class EmulatedSwitchSide : public SwitchSide {
 public:
  void Reset() override { bank_.Reset(); }
  std::string Plug(const std::string& path) override { return bank_.Attach(path); }
  bool Unplug(const std::string& path) override { return bank_.Detach(path); }
  // Only the bank's readable paths, so the fixture compares the list against what it can actually
  // show.
  std::vector<std::string> Listed() const override { return bank_.ReadablePaths(); }

  // Copies the bank's log in order, turning each record's direction into a flag that is true for
  // output reports.
  std::vector<SwitchReport> Received() const override {
    std::vector<SwitchReport> reports;
    for (const ReportRecord& r : bank_.Log()) {
      reports.push_back(
          {r.direction == ReportRecord::Direction::Output, r.path, r.bytes, r.status});
    }
    return reports;
  }
  void ClearReceived() override { bank_.ClearLog(); }

  bool SetReportLengths(const std::string& path, uint16_t outputLength,
                        uint16_t inputLength) override {
    // Answers false for a path that is not attached, without passing it to the bank.
    if (!bank_.IsAttached(path)) return false;
    bank_.SetReportLengths(path, outputLength, inputLength);
    return true;
  }
  void SetDutyCycleReply(const std::string& path, std::optional<uint8_t> byte1) override {
    bank_.SetDutyCycleReply(path, byte1);
  }
  std::optional<EmulatedSwitchState> State(const std::string& path) const override {
    return bank_.State(path);
  }

  size_t OpenHandleCount() const override { return bank_.OpenHandleCount(); }
  std::string PathOfHandle(void* handle) const override { return bank_.PathOfHandle(handle); }

 private:
  // The bank's Instance(), the same call the fixture's `bank` uses.
  EmulatedSwitchBank& bank_ = EmulatedSwitchBank::Instance();
};

}  // namespace

SwitchSide& TheSwitches() {
  // A function-local static, so one side is built on first use and then shared.
  static EmulatedSwitchSide side;
  return side;
}
