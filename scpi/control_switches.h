// The switches on control/: the attached switches as the HID library lists
// them, and each operation on a switch opened for it and closed after it.
#pragma once

#include "scpi/switches.h"

namespace scpi {

class ControlSwitches final : public Switches {
 public:
  std::vector<SwitchInfo> List() override;
  Outcome SendPattern(const SwitchInfo& target, const std::vector<bool>& steps) override;
  Outcome SendRate(const SwitchInfo& target, int hz) override;
  Outcome Start(const SwitchInfo& target) override;
  Outcome Stop(const SwitchInfo& target) override;
  DutyOutcome ReadDuty(const SwitchInfo& target) override;
};

}  // namespace scpi
