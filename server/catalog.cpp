#include "server/catalog.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "protocol/plain_text.h"
#include "scpi/session.h"
#include "control/switch_control.h"

namespace server {

namespace {

auto AtPath(std::string_view path) {
  return [path](const scpi::SwitchInfo& s) { return protocol::SamePath(s.path, path); };
}

scpi::DutyOutcome Failure(std::string reason,
                          scpi::Outcome::Failure kind = scpi::Outcome::Failure::Transfer) {
  scpi::DutyOutcome outcome;
  outcome.ok = false;
  outcome.reason = std::move(reason);
  outcome.failure = kind;
  return outcome;
}

scpi::DutyOutcome NotAnsweringFailure(const std::string& path) {
  return Failure(path + " is not answering: a transfer to it has not ended after " +
                     std::to_string(Catalog::kAnswerTimeout.count()) + " ms",
                 scpi::Outcome::Failure::NotAnswering);
}

}  // namespace

// One switch's thread: runs one job at a time and sleeps while there is
// none. A job that never ends (a transfer the kernel holds) keeps only this
// thread; when the worker goes meanwhile, the thread is left to finish it
// alone, with the state it shares.
class Worker {
 public:
  Worker() : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_] { Loop(*state); });
  }
  ~Worker() {
    bool busy = false;
    {
      const std::lock_guard lock(state_->mutex);
      state_->quit = true;
      busy = state_->busy;
    }
    state_->wake.notify_one();
    if (busy) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // The catalog hands over one job at a time.
  void Post(std::function<void()> job) {
    {
      const std::lock_guard lock(state_->mutex);
      state_->job = std::move(job);
    }
    state_->wake.notify_one();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;
    bool busy = false;
    bool quit = false;
  };

  static void Loop(State& state) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(state.mutex);
        state.wake.wait(lock, [&] { return state.quit || state.job; });
        if (state.quit) return;
        job = std::exchange(state.job, nullptr);
        state.busy = true;
      }
      job();
      const std::lock_guard lock(state.mutex);
      state.busy = false;
    }
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
};

// An operation waiting for its switch.
struct Catalog::Waiting {
  const scpi::Session* owner = nullptr;
  std::string peer;
  Operation operation;
  Done done;
};

// One switch's queue, kept on the loop's thread.
struct Catalog::Lane {
  explicit Lane(asio::io_context& io, std::string p) : path(std::move(p)), watchdog(io) {}

  std::string path;
  Worker worker;
  const scpi::Session* holder = nullptr;  // the line the switch serves now
  std::deque<Waiting> waiting;
  bool busy = false;   // an operation is on the worker
  bool stuck = false;  // and has not ended within kAnswerTimeout
  Waiting running;     // the operation on the worker
  asio::steady_timer watchdog;
};

// The way from the workers back to the loop, closed when the catalog stops,
// so a transfer that ends later (or after the loop is gone) finds no one.
struct Catalog::Mailbox {
  std::mutex mutex;
  asio::io_context* io = nullptr;
};

Catalog::Catalog(scpi::Switches& switches, Log& log) : switches_(switches), log_(log) {}

Catalog::Catalog(scpi::Switches& switches, Log& log, asio::io_context& io)
    : switches_(switches), log_(log), io_(&io), mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->io = &io;
}

Catalog::~Catalog() {
  Stop();
  lanes_.clear();  // idle workers end; a busy one finishes its transfer alone
}

void Catalog::Stop() {
  stopped_ = true;
  if (mailbox_) {
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->io = nullptr;
  }
  for (const std::shared_ptr<Lane>& lane : lanes_) {
    lane->watchdog.cancel();
    lane->waiting.clear();
  }
}

size_t Catalog::TransfersUnderway() const {
  return static_cast<size_t>(
      std::count_if(lanes_.begin(), lanes_.end(), [](const auto& lane) { return lane->busy; }));
}

void Catalog::Announce(const char* what, const scpi::SwitchInfo& s) {
  log_.Event(std::string("switch ") + what + ": " + s.path +
             (s.serial.empty() ? ", no serial number" : ", serial " + s.serial));
}

void Catalog::ReadAtStart(bool followingEvents) {
  followingEvents_ = followingEvents;
  list_ = switches_.List();
  announced_ = list_;
  for (const scpi::SwitchInfo& s : list_) Announce("present", s);
}

void Catalog::DeviceArrived(std::string_view path) {
  list_ = switches_.List();
  const auto it = std::find_if(list_.begin(), list_.end(), AtPath(path));
  if (it == list_.end()) return;  // another HID device, or gone again already
  if (std::none_of(announced_.begin(), announced_.end(), AtPath(path))) {
    announced_.push_back(*it);
    Announce("plugged in", *it);
  }
}

void Catalog::DeviceRemoved(std::string_view path) {
  // The kernel announces a removal before the device leaves sysfs, so a
  // listing made now may still show it: the event has the last word.
  list_ = switches_.List();
  std::erase_if(list_, AtPath(path));
  // An idle switch's worker goes with it; a busy one's when its transfer ends.
  std::erase_if(lanes_, [&](const std::shared_ptr<Lane>& lane) {
    return !lane->busy && lane->waiting.empty() && protocol::SamePath(lane->path, path);
  });
  const auto it = std::find_if(announced_.begin(), announced_.end(), AtPath(path));
  if (it == announced_.end()) return;
  Announce("unplugged", *it);
  announced_.erase(it);
}

std::vector<scpi::SwitchInfo> Catalog::List() {
  if (!followingEvents_) list_ = switches_.List();
  return list_;
}

scpi::Outcome Catalog::SendPattern(const scpi::SwitchInfo& target, const std::vector<bool>& steps) {
  return switches_.SendPattern(target, steps);
}

scpi::Outcome Catalog::SendRate(const scpi::SwitchInfo& target, int hz) {
  return switches_.SendRate(target, hz);
}

scpi::Outcome Catalog::Start(const scpi::SwitchInfo& target) { return switches_.Start(target); }
scpi::Outcome Catalog::Stop(const scpi::SwitchInfo& target) { return switches_.Stop(target); }

scpi::DutyOutcome Catalog::ReadDuty(const scpi::SwitchInfo& target) {
  return switches_.ReadDuty(target);
}

// ---- Operations ----------------------------------------------------------------

bool Catalog::FailedOnLine(const scpi::Session& owner, std::string_view path) const {
  const auto it = failedOnLine_.find(&owner);
  return it != failedOnLine_.end() &&
         std::any_of(it->second.begin(), it->second.end(),
                     [&](const std::string& p) { return protocol::SamePath(p, path); });
}

void Catalog::Failed(const scpi::Session& owner, const std::string& peer, const std::string& path,
                     const std::string& reason) {
  failedOnLine_[&owner].push_back(path);
  log_.Failure(peer + ": " + reason);
}

void Catalog::Run(const scpi::SwitchInfo& target, const scpi::Session& owner, Operation operation,
                  Done done) {
  if (FailedOnLine(owner, target.path)) {
    Deliver(std::move(done),
            Failure("not sent: a transfer to " + target.path + " failed earlier on this line"));
    return;
  }
  if (io_ == nullptr) {
    scpi::DutyOutcome outcome = operation(switches_);
    if (!outcome.ok) Failed(owner, owner.peer(), target.path, outcome.reason);
    done(std::move(outcome));
    return;
  }
  if (stopped_) return;

  const std::shared_ptr<Lane> lane = LaneFor(target.path);
  // A line holds one switch at a time: turning to this one frees another.
  for (const std::shared_ptr<Lane>& other : lanes_) {
    if (other != lane && other->holder == &owner) {
      other->holder = nullptr;
      Pump(other);
    }
  }
  if (lane->stuck) {
    Deliver(std::move(done), NotAnsweringFailure(target.path));
    return;
  }
  lane->waiting.push_back({&owner, owner.peer(), std::move(operation), std::move(done)});
  Pump(lane);
}

std::shared_ptr<Catalog::Lane> Catalog::LaneFor(const std::string& path) {
  for (const std::shared_ptr<Lane>& lane : lanes_) {
    if (protocol::SamePath(lane->path, path)) return lane;
  }
  return lanes_.emplace_back(std::make_shared<Lane>(*io_, path));
}

void Catalog::Pump(const std::shared_ptr<Lane>& lane) {
  if (lane->busy || lane->waiting.empty()) return;
  auto next = lane->waiting.begin();
  if (lane->holder != nullptr) {
    next = std::find_if(lane->waiting.begin(), lane->waiting.end(),
                        [&](const Waiting& w) { return w.owner == lane->holder; });
    if (next == lane->waiting.end()) return;  // the holder goes on without it for now
  }
  lane->running = std::move(*next);
  lane->waiting.erase(next);
  lane->holder = lane->running.owner;
  lane->busy = true;

  // Back on the loop, the outcome finds the lane only while the catalog
  // keeps it (a lane lives no longer than its catalog).
  auto back = [this, weak = std::weak_ptr<Lane>(lane)](scpi::DutyOutcome outcome) {
    if (const std::shared_ptr<Lane> l = weak.lock()) Completed(l, std::move(outcome));
  };
  lane->worker.Post([mailbox = mailbox_, &switches = switches_, operation = lane->running.operation,
                     back = std::move(back)]() mutable {
    scpi::DutyOutcome outcome;
    try {
      outcome = operation(switches);
    } catch (const std::exception& e) {
      outcome = Failure(std::string("internal failure: ") + e.what());
    }
    const std::lock_guard lock(mailbox->mutex);
    if (mailbox->io == nullptr) return;
    asio::post(*mailbox->io, [back = std::move(back), outcome = std::move(outcome)]() mutable {
      back(std::move(outcome));
    });
  });

  lane->watchdog.expires_after(kAnswerTimeout);
  lane->watchdog.async_wait([this, weak = std::weak_ptr<Lane>(lane)](const asio::error_code& e) {
    const std::shared_ptr<Lane> l = weak.lock();
    if (!e && l && l->busy && !stopped_) NotAnswering(l);
  });
}

void Catalog::NotAnswering(const std::shared_ptr<Lane>& lane) {
  lane->stuck = true;
  log_.Failure("switch " + lane->path + " is not answering: a transfer to it has not ended after " +
               std::to_string(kAnswerTimeout.count()) + " ms");
  std::deque<Waiting> waiting = std::exchange(lane->waiting, {});
  for (Waiting& w : waiting) {
    Deliver(std::move(w.done), NotAnsweringFailure(lane->path));
  }
}

void Catalog::Completed(const std::shared_ptr<Lane>& lane, scpi::DutyOutcome outcome) {
  lane->watchdog.cancel();
  lane->busy = false;
  if (lane->stuck) {
    lane->stuck = false;
    log_.Event("switch " + lane->path + " answers again");
  }
  Waiting finished = std::move(lane->running);
  lane->running = {};
  if (!outcome.ok) {
    if (finished.owner != nullptr) {
      Failed(*finished.owner, finished.peer, lane->path, outcome.reason);
    } else {
      log_.Failure(finished.peer + ": " + outcome.reason);
    }
  }
  // The outcome resumes the line at once, so its next operation on this
  // switch is queued before the switch is offered to another line.
  finished.done(std::move(outcome));
  Pump(lane);
  const bool attached = std::any_of(list_.begin(), list_.end(), AtPath(lane->path));
  if (!lane->busy && lane->waiting.empty() && !attached && followingEvents_) {
    std::erase(lanes_, lane);
  }
}

void Catalog::LineEnded(const scpi::Session& owner) {
  failedOnLine_.erase(&owner);
  Release(owner);
}

void Catalog::Release(const scpi::Session& owner) {
  for (size_t i = 0; i < lanes_.size(); ++i) {
    const std::shared_ptr<Lane> lane = lanes_[i];
    // What an abandoned line left waiting is never sent.
    std::erase_if(lane->waiting, [&](const Waiting& w) { return w.owner == &owner; });
    if (lane->running.owner == &owner) lane->running.owner = nullptr;
    if (lane->holder == &owner) {
      lane->holder = nullptr;
      Pump(lane);
    }
  }
}

void Catalog::Deliver(Done done, scpi::DutyOutcome outcome) {
  if (io_ == nullptr) {
    done(std::move(outcome));
    return;
  }
  asio::post(*io_, [done = std::move(done), outcome = std::move(outcome)]() mutable {
    done(std::move(outcome));
  });
}

}  // namespace server
