/*
 * Adapts the control library's switch calls to the Switches interface. List copies its listing
 * into SwitchInfo values. Each operation goes through OnSwitch, which opens the switch by index
 * and path, makes one call on the open handle and turns any failure into an outcome whose reason
 * says what failed. A switch is opened again for every operation.
 */
#include "scpi/control_switches.h"

#include <string>

#include "control/switch_control.h"

namespace scpi {

namespace {

// Opens the switch, runs `operation` on it and says what failed: the open
// (refused, with the system's reason, or the switch gone) or the transfer
// named `what`.
template <typename Result, typename Operation>
Result OnSwitch(const SwitchInfo& target, const char* what, Operation operation) {
  Result result;
  control::SwitchIdentity identity;
  identity.index = target.index;
  identity.path = target.path;
  control::Opened opened = control::OpenSwitch(identity);
  // Any open failure other than CannotOpen is reported as the switch no longer being attached. The
  // reason is the library's message, followed by ": " and the system's reason when there is one.
  if (opened.failure != control::Failure::None) {
    result.ok = false;
    result.failure = opened.failure == control::Failure::CannotOpen
                         ? Outcome::Failure::CannotOpen
                         : Outcome::Failure::NoLongerAttached;
    result.reason = opened.message;
    if (!opened.reason.empty()) result.reason += ": " + opened.reason;
    return result;
  }
  // opened is a local, so the handle it holds stays open for the operation and no longer. The
  // lambda may also fill in result, as ReadDuty does.
  const auto done = operation(opened.handle.get(), result);
  if (!done.ok()) {
    result.ok = false;
    // A transfer failure leaves result.failure as constructed and sets only the reason, e.g.
    // "switching off failed on <path>: <detail>".
    result.reason = std::string(what) + " failed on " + target.path;
    if (!done.detail.empty()) result.reason += ": " + done.detail;
  }
  return result;
}

}  // namespace

std::vector<SwitchInfo> ControlSwitches::List() {
  std::vector<SwitchInfo> switches;
  // The listing is a temporary, so its strings are moved out rather than copied.
  for (control::SwitchIdentity& s : control::ListSwitches()) {
    switches.push_back({std::move(s.path), std::move(s.serial), std::move(s.manufacturer),
                        std::move(s.product), s.index});
  }
  return switches;
}

Outcome ControlSwitches::SendPattern(const SwitchInfo& target, const std::vector<bool>& steps) {
  return OnSwitch<Outcome>(target, "sending the step pattern", [&](HID_DEVICE device, Outcome&) {
    return control::SendPattern(device, steps);
  });
}

Outcome ControlSwitches::SendRate(const SwitchInfo& target, int hz) {
  return OnSwitch<Outcome>(target, "sending the rate", [&](HID_DEVICE device, Outcome&) {
    return control::SendRate(device, hz);
  });
}

Outcome ControlSwitches::Start(const SwitchInfo& target) {
  return OnSwitch<Outcome>(target, "switching on",
                           [](HID_DEVICE device, Outcome&) { return control::Start(device); });
}

Outcome ControlSwitches::Stop(const SwitchInfo& target) {
  return OnSwitch<Outcome>(target, "switching off",
                           [](HID_DEVICE device, Outcome&) { return control::Stop(device); });
}

DutyOutcome ControlSwitches::ReadDuty(const SwitchInfo& target) {
  return OnSwitch<DutyOutcome>(target, "reading the duty cycle",
                               [](HID_DEVICE device, DutyOutcome& out) {
                                 // The percent is copied whatever the outcome; OnSwitch judges
                                 // success from duty alone.
                                 const control::DutyResult duty = control::ReadDuty(device);
                                 out.percent = duty.percent;
                                 return duty;
                               });
}

}  // namespace scpi
