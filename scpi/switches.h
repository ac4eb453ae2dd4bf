// The switches an instrument drives, as the command language needs them:
// the attached switches with their identity, and five operations on one of
// them, each with success or the system's reason for a failure. Implemented
// on control/ (ControlSwitches); anything that keeps these promises will do.
// Where an operation runs is the implementation's choice too (Run): at once
// on the caller's thread, or on a thread of the switch's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scpi {

class Session;

struct SwitchInfo {
  std::string path;          // unique among the attached switches
  std::string serial;        // empty when the switch reports none
  std::string manufacturer;  // empty when not reported
  std::string product;       // empty when not reported
  uint32_t index = 0;        // where the implementation listed it; handed back to the operations
};

// ok, or what failed and the system's reason for it ("cannot open
// /dev/hidraw3: Permission denied").
struct Outcome {
  enum class Failure : uint8_t {
    Transfer,          // a report was not written or read
    CannotOpen,        // the system refused to open the switch
    NoLongerAttached,  // the switch was gone by the time it was to be opened
    NotAnswering,      // an earlier transfer to the switch has not ended
  };
  bool ok = true;
  std::string reason;
  Failure failure = Failure::Transfer;  // when not ok
};

struct DutyOutcome : Outcome {
  int percent = 0;  // J2 duty cycle as the switch reports it, when ok
};

class Switches {
 public:
  virtual ~Switches() = default;

  // The attached switches, in the system's order.
  virtual std::vector<SwitchInfo> List() = 0;

  // `target` is an entry of a List() result. steps: 1 to 8, step 1 first;
  // true = J3 on, false = J2 on.
  virtual Outcome SendPattern(const SwitchInfo& target, const std::vector<bool>& steps) = 0;
  // hz: 1 to 250.
  virtual Outcome SendRate(const SwitchInfo& target, int hz) = 0;
  // Switching on; switching off with J2 on.
  virtual Outcome Start(const SwitchInfo& target) = 0;
  virtual Outcome Stop(const SwitchInfo& target) = 0;
  virtual DutyOutcome ReadDuty(const SwitchInfo& target) = 0;

  // One of the operations above, for the line `owner` runs; `done`
  // gets its outcome on the thread that runs the sessions. The operations of
  // one line on one switch run in order, and no other line's come between
  // them. By default the operation runs at once, on this object, before Run
  // returns.
  using Operation = std::function<DutyOutcome(Switches&)>;
  using Done = std::function<void(DutyOutcome)>;
  virtual void Run(const SwitchInfo& target, const Session& owner, Operation operation, Done done) {
    (void)target;
    (void)owner;
    done(operation(*this));
  }
  // The line `owner` ran has ended, or was abandoned with the session.
  virtual void LineEnded(const Session& owner) { (void)owner; }
};

}  // namespace scpi
