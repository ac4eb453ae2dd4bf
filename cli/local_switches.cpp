// The switches of this machine, over control/ and the linked HID library.
#include <utility>

#include "cli/switch_source.h"

namespace cli {

namespace {

// Holds the handle OpenSwitch gave for the object's whole life and passes it to the matching
// control function on each call.
class LocalSwitch final : public OpenedSwitch {
 public:
  explicit LocalSwitch(control::SwitchHandle handle) : handle_(std::move(handle)) {}

  control::PatternResult SendPattern(const control::Steps& steps) override {
    return control::SendPattern(handle_.get(), steps);
  }
  control::RateResult SendRate(int hz) override { return control::SendRate(handle_.get(), hz); }
  control::Result Start() override { return control::Start(handle_.get()); }
  control::Result Stop() override { return control::Stop(handle_.get()); }
  control::DutyResult ReadDuty() override { return control::ReadDuty(handle_.get()); }
  control::InfoResult ReadInfo() override { return control::ReadInfo(handle_.get()); }

 private:
  control::SwitchHandle handle_;
};

class Local final : public SwitchSource {
 public:
  std::optional<std::vector<control::SwitchIdentity>> List() override {
    return control::ListSwitches();
  }

  // Copies the outcome of control::OpenSwitch. A switch is made only when the failure is None;
  // otherwise chosen stays empty, and failure, message and reason tell why.
  Opening Open(const control::SwitchIdentity& chosen) override {
    control::Opened opened = control::OpenSwitch(chosen);
    Opening opening;
    opening.failure = opened.failure;
    opening.message = std::move(opened.message);
    opening.reason = std::move(opened.reason);
    if (opened.failure == control::Failure::None) {
      opening.chosen = std::make_unique<LocalSwitch>(std::move(opened.handle));
    }
    return opening;
  }

  // Changes reach report through control::SwitchWatch, and this loop only waits on its event
  // source and reads what is pending. It runs until the wait returns false, on an interrupt or a
  // failed wait, and both end as kExitInterrupted.
  int Watch(const WatchHandler& report, const Started& started, SystemPort& system,
            std::string& problem) override {
    const std::unique_ptr<control::SwitchWatch> watch = control::SwitchWatch::Start(report);
    if (!watch) {
      problem = "cannot watch for devices: the system's device events could not be opened";
      return kExitCannotOpen;
    }
    // This is said only once the watch is running, so a failed start reports its problem alone.
    started("on this machine");
    while (system.WaitForEvents(watch->Events())) watch->Events().ReadPending();
    return kExitInterrupted;
  }

  // A local source holds no connection that could be lost.
  std::optional<std::string> Lost() const override { return std::nullopt; }

  std::string AccessHint() const override {
#ifdef _WIN32
    return "another program may hold the switch for itself: close it and try again (see "
           "\"Windows\" in the README)";
#else
    return "the switch's device node needs read and write access for you: see \"When access is "
           "denied\" in the README, or ACCESS in tavolixctl(1)";
#endif
  }
};

}  // namespace

std::unique_ptr<SwitchSource> LocalSwitches() { return std::make_unique<Local>(); }

}  // namespace cli
