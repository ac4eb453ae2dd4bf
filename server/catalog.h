// The switches as the sessions see them. The list of attached switches is
// read when a device event says something changed, not for every command
// (while no device events can be had, it is read for every command). Each
// operation goes through to the switches; a failed one is logged, and the
// switch it failed on gets no further transfer until the line ends, so a
// switch that hangs costs one transfer time-out per line, not one per
// command of the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "log.h"
#include "switches.h"

namespace server {

class Catalog final : public scpi::Switches {
 public:
  Catalog(scpi::Switches& switches, Log& log) : switches_(switches), log_(log) {}

  // Reads the attached switches and logs each one present.
  void ReadAtStart(bool followingEvents);
  // A device event: reads the list again, and logs a switch plugged in at
  // `path` or unplugged from it (once, however often udev repeats an event).
  void DeviceArrived(std::string_view path);
  void DeviceRemoved(std::string_view path);

  // Whose commands run from now on, named in the log beside a failure.
  void SetClient(std::string_view peer) { client_ = peer; }
  // The line that ran has ended: a switch that failed on it may be tried
  // again. Returns true when a transfer failed on that line.
  bool LineEnded();

  std::vector<scpi::SwitchInfo> List() override;
  scpi::Outcome SendPattern(const scpi::SwitchInfo& target,
                            const std::vector<bool>& steps) override;
  scpi::Outcome SendRate(const scpi::SwitchInfo& target, int hz) override;
  scpi::Outcome Start(const scpi::SwitchInfo& target) override;
  scpi::Outcome Stop(const scpi::SwitchInfo& target) override;
  scpi::DutyOutcome ReadDuty(const scpi::SwitchInfo& target) override;

 private:
  template <typename Result, typename Operation>
  Result Forward(const scpi::SwitchInfo& target, Operation operation);
  void Announce(const char* what, const scpi::SwitchInfo& s);

  scpi::Switches& switches_;
  Log& log_;
  bool followingEvents_ = false;
  std::vector<scpi::SwitchInfo> list_;
  std::vector<scpi::SwitchInfo> announced_;  // switches logged as present
  std::string client_;
  std::vector<std::string> failedOnLine_;  // paths
};

}  // namespace server
