// The switches as the sessions see them. The list of attached switches is
// read when a device event says something changed, not for every command
// (while no device events can be had, it is read for every command).
//
// Operations: on a server's loop, each switch has a worker thread of its own
// that alone opens it, transfers to it and closes it; the loop only queues
// operations and hands their outcomes back, so a switch that stops answering
// holds up only the lines that wait for it. Without a loop (tests of the
// session code), operations run at once.
//
// A line holds a switch from its first operation on it until it ends or
// turns to another switch, so lines never interleave on a switch. A transfer
// still under way after kAnswerTimeout marks its switch as not answering:
// the operations waiting for it, and those that come while it lasts, fail at
// once with that reason; the switch serves again when the transfer ends. A
// failed operation is logged, and its switch gets no further transfer for
// the rest of that line, so a switch that hangs costs a line one time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio.hpp>

#include "server/log.h"
#include "scpi/switches.h"

namespace server {

class Worker;

class Catalog final : public scpi::Switches {
 public:
  // The HID library's own time-out for a transfer.
  static constexpr std::chrono::milliseconds kAnswerTimeout{1000};

  // Operations run at once, on the caller's thread.
  Catalog(scpi::Switches& switches, Log& log);
  // Operations run on each switch's worker; outcomes come back on io's
  // thread, which is the only one that may call the catalog. `switches` must
  // be safe to use from several threads, one switch per thread.
  Catalog(scpi::Switches& switches, Log& log, asio::io_context& io);
  ~Catalog() override;
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // Reads the attached switches and logs each one present.
  void ReadAtStart(bool followingEvents);
  // A device event: reads the list again, and logs a switch plugged in at
  // `path` or unplugged from it (once, however often udev repeats an event).
  void DeviceArrived(std::string_view path);
  void DeviceRemoved(std::string_view path);

  // Stops queueing: the workers finish what they are doing, and outcomes
  // still to come are dropped.
  void Stop();
  // Transfers under way (or, once stopped, that were under way at the stop).
  size_t TransfersUnderway() const;

  std::vector<scpi::SwitchInfo> List() override;
  // These run at once, on the caller's thread.
  scpi::Outcome SendPattern(const scpi::SwitchInfo& target,
                            const std::vector<bool>& steps) override;
  scpi::Outcome SendRate(const scpi::SwitchInfo& target, int hz) override;
  scpi::Outcome Start(const scpi::SwitchInfo& target) override;
  scpi::Outcome Stop(const scpi::SwitchInfo& target) override;
  scpi::DutyOutcome ReadDuty(const scpi::SwitchInfo& target) override;

  void Run(const scpi::SwitchInfo& target, const scpi::Session& owner, Operation operation,
           Done done) override;
  void LineEnded(const scpi::Session& owner) override;

 private:
  struct Lane;
  struct Waiting;
  struct Mailbox;

  void Announce(const char* what, const scpi::SwitchInfo& s);
  // Logs a failed operation and keeps the switch from the rest of the line.
  void Failed(const scpi::Session& owner, const std::string& peer, const std::string& path,
              const std::string& reason);
  bool FailedOnLine(const scpi::Session& owner, std::string_view path) const;
  std::shared_ptr<Lane> LaneFor(const std::string& path);
  // Hands the next operation the lane may run to its worker.
  void Pump(const std::shared_ptr<Lane>& lane);
  void Completed(const std::shared_ptr<Lane>& lane, scpi::DutyOutcome outcome);
  void NotAnswering(const std::shared_ptr<Lane>& lane);
  void Release(const scpi::Session& owner);
  // Calls `done` on the loop, never from inside the caller.
  void Deliver(Done done, scpi::DutyOutcome outcome);

  scpi::Switches& switches_;
  Log& log_;
  asio::io_context* io_ = nullptr;  // null: operations run at once
  std::shared_ptr<Mailbox> mailbox_;
  bool followingEvents_ = false;
  bool stopped_ = false;
  std::vector<scpi::SwitchInfo> list_;
  std::vector<scpi::SwitchInfo> announced_;  // switches logged as present
  std::map<const scpi::Session*, std::vector<std::string>> failedOnLine_;  // paths
  std::vector<std::shared_ptr<Lane>> lanes_;
};

}  // namespace server
