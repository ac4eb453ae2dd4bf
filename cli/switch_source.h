// Where the command line's actions go: the switches of this machine through
// the HID library (LocalSwitches), or those a tavolixd serves over the
// network (RemoteSwitches, --connect). The action table, the output and the
// exit codes are the same for both.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/switch_control.h"
#include "control/switch_watch.h"
#include "cli/tavolixctl.h"

namespace cli {

// The switch chosen for a run of actions. Each operation says what went
// wrong as control/ does: NoSuchSwitch when the switch is gone, CannotOpen
// when it cannot be opened (or another client holds it), TransferFailed.
class OpenedSwitch {
 public:
  virtual ~OpenedSwitch() = default;
  virtual control::PatternResult SendPattern(const control::Steps& steps) = 0;
  virtual control::RateResult SendRate(int hz) = 0;
  virtual control::Result Start() = 0;
  virtual control::Result Stop() = 0;
  virtual control::DutyResult ReadDuty() = 0;
  // Report lengths of 0 stand for "not known".
  virtual control::InfoResult ReadInfo() = 0;
};

struct Opening {
  control::Failure failure = control::Failure::None;
  std::string message;                   // when failed
  std::string reason;                    // the system's reason for CannotOpen, when it gave one
  std::unique_ptr<OpenedSwitch> chosen;  // set when failure is None
};

class SwitchSource {
 public:
  using WatchHandler = control::SwitchWatch::Handler;

  virtual ~SwitchSource() = default;

  // The attached switches, as `list` shows them; nullopt when Lost().
  virtual std::optional<std::vector<control::SwitchIdentity>> List() = 0;
  // Opens `chosen`, an entry of a List() result.
  virtual Opening Open(const control::SwitchIdentity& chosen) = 0;
  // Reports switches plugged in and unplugged until interrupted (returns
  // kExitInterrupted) or until it cannot go on (another exit code, with
  // `problem` saying why). Once it follows them, it calls `started` with
  // where it watches ("on this machine").
  using Started = std::function<void(const std::string& where)>;
  virtual int Watch(const WatchHandler& report, const Started& started, SystemPort& system,
                    std::string& problem) = 0;

  // Why the way to the switches failed (the server cannot be reached, was
  // lost, did not answer in time or answered what it should not); nullopt
  // while it works. Once set, every failure above is this one.
  virtual std::optional<std::string> Lost() const = 0;
  // What to check when a switch cannot be opened.
  virtual std::string AccessHint() const = 0;
};

// This machine's switches, through the HID library that is linked.
std::unique_ptr<SwitchSource> LocalSwitches();

}  // namespace cli
